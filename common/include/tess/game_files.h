// Opens files of the game folder by the names the game uses ("config\vdu.cfg",
// "TESS_OGL.cfg"): relative to the working folder, backslash separated, each
// component matched without regard to case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tess {

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using GameFile = std::unique_ptr<std::FILE, FileCloser>;

// The path on disk for a game name. Components that exist are matched without
// regard to case (an exact match wins); the first component that does not exist
// and everything after it are kept as written. Absolute names stay absolute.
std::filesystem::path ResolveGameName(std::string_view name,
                                      const std::filesystem::path& base = std::filesystem::path());

// While one lives on a thread, each folder listing that the thread's names are matched
// against is checked for changes once, at its first use: for reading a long list of names
// at once (start-up's archive list). A name that exists as written is found all the same;
// one in another case made meanwhile may not be. Nests; does nothing where the file system
// matches case itself.
class GameNameBatch {
public:
    GameNameBatch();
    ~GameNameBatch();
    GameNameBatch(const GameNameBatch&) = delete;
    GameNameBatch& operator=(const GameNameBatch&) = delete;

private:
    uint64_t outer_ = 0;
};

// True when the name names an existing regular file.
bool GameFileExists(std::string_view name);

// Opens a game file with a stdio mode ("r", "rb", "w", "wb", "a", "ab", "r+b", ...).
// A text read ("r" without "b") gives a stream in which every CR of a CR LF pair is
// dropped. Returns null when the file cannot be opened.
GameFile OpenGameFile(std::string_view name, const char* mode);

// The whole file; text mode drops the CR of CR LF. Empty optional when unreadable.
std::optional<std::string> ReadGameFile(std::string_view name, bool text);

// A game file written whole or not at all. The bytes go to a temporary file beside the
// target, created new under a name of its own (never through a link or over a file that
// is already there), which takes the target's place only when every byte was written.
// Dropped without Commit, or after a failed write, the temporary file is removed.
class AtomicGameFile {
public:
    explicit AtomicGameFile(std::string_view name);
    ~AtomicGameFile();
    AtomicGameFile(const AtomicGameFile&) = delete;
    AtomicGameFile& operator=(const AtomicGameFile&) = delete;

    // False when the temporary file could not be made.
    bool IsOpen() const { return handle_ != kNoHandle; }
    // False once any write has failed (a full disk, a file-size limit).
    bool Write(const void* bytes, std::size_t n);
    // Puts the file in the target's place; false (and nothing left behind) when anything failed.
    bool Commit();

private:
    void Discard();

    static constexpr std::intptr_t kNoHandle = -1;
    std::filesystem::path target_;
    std::filesystem::path temp_;
    std::intptr_t handle_ = kNoHandle;  // a descriptor or a HANDLE, by platform
    bool failed_ = false;
};

// Writes the bytes through an AtomicGameFile, so that a reader never sees a half-written
// file.
bool WriteGameFileAtomic(std::string_view name, std::string_view bytes);

// Drops the CR of every CR LF pair.
std::string DropCrOfCrLf(std::string_view text);

}  // namespace tess
