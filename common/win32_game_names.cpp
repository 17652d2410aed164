// Game names on Windows: the file system matches case itself and takes backslashes, so
// a name is used as written, and the C run time's text streams translate CR LF.
#include <string>

#include "tess/game_files.h"

namespace tess {
namespace fs = std::filesystem;

fs::path ResolveGameName(std::string_view name, const fs::path& base) {
    const fs::path given{std::string(name)};
    // An absolute name ("c:\...", "\...") stays absolute.
    return base.empty() || given.has_root_name() || given.has_root_directory() ? given : base / given;
}

GameFile OpenGameFile(std::string_view name, const char* mode) {
    const std::string file(name);
    return GameFile(std::fopen(file.c_str(), mode ? mode : "r"));
}

}  // namespace tess
