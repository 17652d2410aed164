// Game names on Windows: the file system matches case itself and takes backslashes, so
// a name is used as written, and the C run time's text streams translate CR LF.
#include <sys/stat.h>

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

GameFile OpenGameFile(std::string_view name, const char* mode) {
    const std::string file(name);
    const std::string m = mode ? mode : "r";
    // Device names (CON, COM1, a pipe) open in any folder, and opening some acts on them:
    // what the name stands for is looked at first. Only a file on disk is a game file; the
    // descriptor is checked again once open.
    struct _stat64 st {};
    if (_stat64(file.c_str(), &st) == 0) {
        if ((st.st_mode & _S_IFMT) != _S_IFREG) {
            errno = (st.st_mode & _S_IFMT) == _S_IFDIR ? EACCES : EINVAL;  // a folder: as fopen says
            return nullptr;
        }
    } else if (m.find_first_of("wa") == std::string::npos) {
        return nullptr;  // nothing to read; errno says why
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
