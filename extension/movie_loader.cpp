/*
 * Finds a Windows-named module in the game folder under its shared-library name and loads it with
 * dlopen. It then binds the decoder entry into one global, which Decore reads and SetDecore
 * replaces.
 */
#include "movie_loader.h"

#include <dlfcn.h>

#include <filesystem>

#include "tess/game_files.h"
#include "tess/text_case.h"

namespace tess {

namespace {

void* gDecoderModule = nullptr;
DecoreFunction gDecore = nullptr;

}  // namespace

// The ".dll" suffix is dropped whatever its case, so "DIVX.DLL" gives "libDIVX.so", and a name
// without it, "foo", gives "libfoo.so".
std::string ModuleFileName(std::string_view windowsName) {
    std::string_view stem = windowsName;
    if (EndsWithNoCase(stem, ".dll")) stem.remove_suffix(4);
    return "lib" + std::string(stem) + ".so";
}

void* LoadGameModule(std::string_view windowsName) {
    // Only the game folder: an absolute path keeps dlopen from searching elsewhere.
    std::error_code ec;
    std::filesystem::path file = ResolveGameName(ModuleFileName(windowsName));
    if (!std::filesystem::is_regular_file(file, ec)) return nullptr;
    std::filesystem::path absolute = std::filesystem::absolute(file, ec);
    if (ec) return nullptr;
    // RTLD_NOW resolves every symbol at load, so an unresolvable module fails here rather than at
    // a later call.
    return dlopen(absolute.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* ModuleEntry(void* module, const char* name) { return module ? dlsym(module, name) : nullptr; }

DecoreFunction BindMovieDecoder() {
    gDecoderModule = LoadGameModule(kMovieDecoderModule);
    // A null module gives a null entry, so a missing library leaves Decore null.
    gDecore = reinterpret_cast<DecoreFunction>(ModuleEntry(gDecoderModule, kMovieDecoderEntry));
    return gDecore;
}

DecoreFunction Decore() { return gDecore; }

void SetDecore(DecoreFunction entry) { gDecore = entry; }

}  // namespace tess
