// Game names on Windows: the file system matches case itself and takes backslashes, so
// a name is used as written, and the C run time's text streams translate CR LF.
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <string>

#include "tess/game_files.h"
#include "tess/game_names_testing.h"

namespace tess {
namespace fs = std::filesystem;

fs::path ResolveGameName(std::string_view name, const fs::path& base) {
    const fs::path given{std::string(name)};
    // An absolute name ("c:\...", "\...") stays absolute.
    return base.empty() || given.has_root_name() || given.has_root_directory() ? given : base / given;
}

namespace {

// _wstat64 of a name in the ANSI code page, as the C run time's own _stat64 reads it (which
// the oldest supported Windows lacks).
bool StatName(const std::string& file, struct _stat64& st) {
    const int n = MultiByteToWideChar(CP_ACP, 0, file.c_str(), -1, nullptr, 0);
    if (n <= 0) return false;
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    if (MultiByteToWideChar(CP_ACP, 0, file.c_str(), -1, wide.data(), n) != n) return false;
    return _wstat64(wide.c_str(), &st) == 0;
}

}  // namespace

GameFile OpenGameFile(std::string_view name, const char* mode) {
    const std::string file(name);
    const std::string m = mode ? mode : "r";
    // Device names (CON, COM1, a pipe) open in any folder, and opening some acts on them:
    // what the name stands for is looked at first. Only a file on disk is a game file; the
    // descriptor is checked again once open.
    struct _stat64 st {};
    if (StatName(file, st)) {
        if ((st.st_mode & _S_IFMT) != _S_IFREG) {
            errno = (st.st_mode & _S_IFMT) == _S_IFDIR ? EACCES : EINVAL;  // a folder: as fopen says
            return nullptr;
        }
    }
    GameFile f(std::fopen(file.c_str(), m.c_str()));
    if (f && (_fstat64(_fileno(f.get()), &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG)) f.reset();
    return f;
}

GameNameBatch::GameNameBatch() = default;
GameNameBatch::~GameNameBatch() = default;

namespace testing {

void UseFolderWatches(bool) {}  // Windows matches case itself and keeps no listings

}  // namespace testing

}  // namespace tess
