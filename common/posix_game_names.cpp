// Game names on a file system that tells case apart: each component is matched
// without regard to case, and text streams drop the CR of CR LF as Windows' do.
#include <dirent.h>
#include <pthread.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "tess/game_files.h"
#include "tess/game_names_testing.h"
#include "tess/name_index.h"
#include "tess/text_case.h"

namespace tess {
namespace fs = std::filesystem;

namespace {

std::vector<std::string> SplitComponents(std::string_view name) {
    std::vector<std::string> parts;
    parts.reserve(4);
    std::string cur;
    for (char c : name) {
        if (c == '\\' || c == '/') {
            if (!cur.empty()) parts.push_back(std::move(cur));
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    if (!cur.empty()) parts.push_back(std::move(cur));
    return parts;
}

// A name that ends in a separator names a folder ("shots\\"): the separator is kept, so that
// opening it for a file fails as the open of a folder's name does, and never opens the
// file the name would be without it.
bool NamesAFolder(std::string_view name) {
    return !name.empty() && (name.back() == '\\' || name.back() == '/');
}

std::string KeepFolderMark(std::string path, std::string_view name) {
    if (NamesAFolder(name) && !path.empty() && path.back() != '/') path.push_back('/');
    return path;
}

fs::path StartOf(std::string_view name, const fs::path& base) {
    const bool absolute = !name.empty() && (name.front() == '/' || name.front() == '\\');
    return absolute ? fs::path("/") : base;
}

// The name with its separators made ours and nothing matched: what it resolves to when it
// exists as written.
// Paths are built as plain strings: a path object splits itself into components at
// every step, and a long list of names pays for that at each one.
void AppendPart(std::string& path, std::string_view part) {
    if (!path.empty() && path.back() != '/') path.push_back('/');
    path.append(part);
}

std::string WrittenPath(const std::vector<std::string>& parts, std::string start) {
    for (const std::string& part : parts)
        if (part != ".") AppendPart(start, part);
    return start;
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// What a folder's entries were when it was last read, kept so that a name that is not
// there costs a look-up instead of a read of the whole folder. A listing is trusted only
// while the folder is the same one, unchanged: its identity and times as they were, and,
// where the kernel can watch folders, no change reported since it was read.
struct FolderListing {
    std::string folder;
    uint64_t checkedInBatch = 0;  // the GameNameBatch in which it was last found current
    dev_t device = 0;
    ino64_t inode = 0;
    timespec modified{};
    timespec changed{};
    timespec listedAt{};
    int watch = -1;
    bool stale = true;
    // Names in folder order, each ending in a NUL, with what readdir said they are.
    std::string names;
    std::vector<uint32_t> starts;
    std::vector<unsigned char> types;
    FirstNameIndex<NameCase::Folded, uint32_t> byFoldedName;  // into `starts`, the first of a name
    FirstNameIndex<NameCase::Exact, uint32_t> byName;

    std::string_view Name(uint32_t i) const {
        return std::string_view(names.data() + starts[i], std::strlen(names.data() + starts[i]));
    }
};

// Without a watch, a folder changed within this many seconds of being read may change
// again without its times showing it (time stamps of coarse granularity, coarse clocks),
// so such a listing is read again at its next use.
constexpr time_t kSettleSeconds = 3;
constexpr std::size_t kMaxListings = 64;

// The GameNameBatch of this thread, 0 outside one; numbers are never reused.
thread_local uint64_t currentBatch = 0;
std::atomic<uint64_t> lastBatch{0};

// After a fork, parent and child share one queue of change reports: a report that one of
// them reads, the other never sees. Each starts over with a queue of its own.
std::atomic<bool> forked{false};

void NoteFork() { forked.store(true, std::memory_order_relaxed); }

class FolderListings {
  public:
    FolderListings() { ::pthread_atfork(nullptr, NoteFork, NoteFork); }
    ~FolderListings() {
        if (watcher_ >= 0) ::close(watcher_);
    }

    // The entry of `folder` named `part`: the exact name when present, else the first
    // entry in folder order that equals it without regard to case. Empty when nothing
    // matches; `unlisted` when the folder cannot be read (the caller then asks the file
    // system itself).
    // `drained` is for one resolution: the kernel's change reports are read at most once.
    enum class Outcome { Exact, Matched, None, Unlisted };
    Outcome Match(const std::string& folder, const std::string& part, std::string& found, bool& drained) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (forked.exchange(false, std::memory_order_relaxed)) Restart(!watchesTried_ || watcher_ >= 0);
        FolderListing* listing = Current(folder, drained);
        if (!listing) return Outcome::Unlisted;
        auto nameOf = [listing](uint32_t i) { return listing->Name(i); };
        if (const std::optional<uint32_t> exact = listing->byName.Find(part, nameOf)) {
            // A link may lead nowhere; an entry of unknown kind may be anything: the file
            // system says whether the name stands as written.
            const unsigned char type = listing->types[*exact];
            if (type != DT_LNK && type != DT_UNKNOWN) return Outcome::Exact;
            std::error_code ec;
            if (fs::exists(fs::path(folder) / part, ec)) return Outcome::Exact;
        }
        const std::optional<uint32_t> other = listing->byFoldedName.Find(part, nameOf);
        if (!other) return Outcome::None;
        found.assign(listing->Name(*other));
        return Outcome::Matched;
    }

    void UseWatches(bool on) {
        std::lock_guard<std::mutex> lock(mutex_);
        Restart(on);
    }

  private:
    // Forgets every listing and the queue of change reports.
    void Restart(bool watches) {
        listings_.clear();
        if (watcher_ >= 0) ::close(watcher_);
        watcher_ = -1;
        watchesTried_ = !watches;
    }

    FolderListing* Current(const std::string& folder, bool& drained) {
        auto it = std::find_if(listings_.begin(), listings_.end(),
                               [&](const FolderListing& l) { return l.folder == folder; });
        if (it != listings_.end() && currentBatch != 0 && it->checkedInBatch == currentBatch) return &*it;
        FolderListing* listing = Checked(it, folder, drained);
        if (listing) listing->checkedInBatch = currentBatch;
        return listing;
    }

    FolderListing* Checked(std::list<FolderListing>::iterator it, const std::string& folder, bool& drained) {
        struct stat64 now {};
        if (::stat64(folder.c_str(), &now) != 0 || !S_ISDIR(now.st_mode)) {
            if (it != listings_.end()) Forget(it);
            return nullptr;
        }
        if (it != listings_.end()) {
            listings_.splice(listings_.begin(), listings_, it);  // most recently used first
            if (Trusted(*it, now, drained)) return &*it;
        } else {
            if (listings_.size() >= kMaxListings) Forget(std::prev(listings_.end()));
            listings_.emplace_front();
            listings_.front().folder = folder;
        }
        FolderListing& listing = listings_.front();
        if (!Read(listing)) {
            Forget(listings_.begin());
            return nullptr;
        }
        return &listing;
    }

    // The same folder with the same times, and then: watched, no change reported since it
    // was read (times prove nothing where they are coarse or lag); unwatched, changed long
    // before it was read (any later change shows in its times).
    bool Trusted(const FolderListing& l, const struct stat64& now, bool& drained) {
        if (l.stale || l.device != now.st_dev || l.inode != now.st_ino || !SameTime(l.modified, now.st_mtim) ||
            !SameTime(l.changed, now.st_ctim))
            return false;
        if (l.watch < 0) return std::max(l.modified.tv_sec, l.changed.tv_sec) + kSettleSeconds < l.listedAt.tv_sec;
        if (!drained) {
            Drain();
            drained = true;
        }
        return !l.stale && l.watch >= 0;
    }

    bool Read(FolderListing& l) {
        Unwatch(l);
        // Watched before it is read: a change while reading leaves the listing stale.
        if (int watcher = Watcher(); watcher >= 0) {
            l.watch = ::inotify_add_watch(watcher, l.folder.c_str(),
                                          IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                              IN_MOVE_SELF | IN_ONLYDIR);
            if (l.watch < 0) l.watch = -1;
        }
        l.stale = false;
        struct stat64 before {};
        if (::clock_gettime(CLOCK_REALTIME, &l.listedAt) != 0 || ::stat64(l.folder.c_str(), &before) != 0)
            return false;
        l.device = before.st_dev;
        l.inode = before.st_ino;
        l.modified = before.st_mtim;
        l.changed = before.st_ctim;
        l.names.clear();
        l.starts.clear();
        l.types.clear();
        l.byFoldedName.Clear();
        l.byName.Clear();
        DIR* dir = ::opendir(l.folder.c_str());
        if (!dir) return false;
        errno = 0;
        while (const dirent64* e = ::readdir64(dir)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
            l.starts.push_back(static_cast<uint32_t>(l.names.size()));
            l.types.push_back(e->d_type);
            l.names.append(e->d_name);
            l.names.push_back('\0');
        }
        const bool complete = errno == 0;
        ::closedir(dir);
        if (!complete || l.names.size() >= std::numeric_limits<uint32_t>::max()) return false;
        const auto count = static_cast<uint32_t>(l.starts.size());
        if (!l.byFoldedName.Reserve(count) || !l.byName.Reserve(count)) return false;
        auto nameOf = [&l](uint32_t i) { return l.Name(i); };
        for (uint32_t i = 0; i < count; ++i) {
            l.byFoldedName.Add(l.Name(i), i, nameOf);
            l.byName.Add(l.Name(i), i, nameOf);
        }
        return true;
    }

    int Watcher() {
        if (!watchesTried_) {
            watchesTried_ = true;
            watcher_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        }
        return watcher_;
    }

    // Marks the listings whose folders changed since the last look.
    void Drain() {
        if (watcher_ < 0) return;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(watcher_, buffer, sizeof buffer);
            if (got <= 0) {
                if (got < 0 && errno == EINTR) continue;
                if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) MarkAll();
                return;
            }
            for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
                inotify_event event;
                std::memcpy(&event, buffer + at, sizeof event);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
                if (event.mask & IN_Q_OVERFLOW) {
                    MarkAll();
                    continue;
                }
                for (FolderListing& l : listings_) {
                    if (l.watch != event.wd) continue;
                    l.stale = true;
                    if (event.mask & IN_IGNORED) l.watch = -1;  // the kernel dropped the watch
                }
            }
        }
    }

    void MarkAll() {
        for (FolderListing& l : listings_) l.stale = true;
    }

    // Drops a listing's watch unless another listing shares it (the same folder by
    // another name has the same watch).
    void Unwatch(FolderListing& l) {
        if (l.watch < 0) return;
        const int watch = l.watch;
        l.watch = -1;
        for (const FolderListing& other : listings_)
            if (other.watch == watch) return;
        ::inotify_rm_watch(watcher_, watch);
    }

    void Forget(std::list<FolderListing>::iterator it) {
        Unwatch(*it);
        listings_.erase(it);
    }

    std::mutex mutex_;
    std::list<FolderListing> listings_;
    int watcher_ = -1;
    bool watchesTried_ = false;
};

FolderListings& Listings() {
    static FolderListings listings;
    return listings;
}

// The component loop of ResolveGameName, from `cur` on.
std::string ResolveParts(const std::vector<std::string>& parts, std::string cur) {
    bool matching = true;
    bool drained = false;
    const std::string workingFolder(".");
    std::string found;
    for (const std::string& part : parts) {
        if (part == ".") continue;
        if (matching && part != "..") {
            const std::string& dir = cur.empty() ? workingFolder : cur;
            switch (Listings().Match(dir, part, found, drained)) {
                case FolderListings::Outcome::Exact:
                    break;
                case FolderListings::Outcome::Matched:
                    AppendPart(cur, found);
                    continue;
                case FolderListings::Outcome::None:
                    matching = false;
                    break;
                case FolderListings::Outcome::Unlisted: {
                    // The folder could not be kept: searched as it stands.
                    std::error_code ec;
                    if (fs::exists(fs::path(dir) / part, ec)) break;
                    std::optional<std::string> scanned;
                    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
                        std::string entry = it->path().filename().string();
                        if (EqualNoCase(entry, part)) {
                            scanned = std::move(entry);
                            break;
                        }
                    }
                    if (scanned) {
                        AppendPart(cur, *scanned);
                        continue;
                    }
                    matching = false;
                    break;
                }
            }
        }
        AppendPart(cur, part);
    }
    return cur;
}

// open(2) flags for a stdio mode, as fopen reads it.
std::optional<int> OpenFlags(const std::string& mode) {
    int flags;
    switch (mode.empty() ? '\0' : mode[0]) {
        case 'r': flags = O_RDONLY; break;
        case 'w': flags = O_WRONLY | O_CREAT | O_TRUNC; break;
        case 'a': flags = O_WRONLY | O_CREAT | O_APPEND; break;
        default: return std::nullopt;
    }
    for (char c : mode.substr(1)) {
        if (c == '+') flags = (flags & ~(O_RDONLY | O_WRONLY)) | O_RDWR;
        if (c == 'x') flags |= O_EXCL;
        if (c == 'e') flags |= O_CLOEXEC;
    }
    return flags;
}

// Opens only a regular file (or a folder, whose reads fail as they always did). What the
// name stands for is looked at before the open, since opening some devices and FIFOs acts
// on them (a rewind, a line raised, a writer let go); the open itself does not wait, and
// what it opened is checked again on the descriptor, so no other file can take its place
// between the look and the open.
GameFile OpenRegularFile(const char* path, const std::string& mode, int* error) {
    *error = EINVAL;
    const std::optional<int> flags = OpenFlags(mode);
    if (!flags) return nullptr;
    struct stat64 st {};
    if (::stat64(path, &st) == 0) {
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return nullptr;
    } else if (errno != ENOENT || !(*flags & O_CREAT)) {
        *error = errno;
        return nullptr;
    }
    const int fd = ::open(path, *flags | O_NONBLOCK, 0666);
    if (fd < 0) {
        *error = errno;
        return nullptr;
    }
    const bool regular = ::fstat64(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode));
    const int status = regular ? ::fcntl(fd, F_GETFL) : -1;
    if (!regular || status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        *error = regular ? errno : EINVAL;
        ::close(fd);
        return nullptr;
    }
    std::string streamMode(1, mode[0]);
    if (mode.find('+') != std::string::npos) streamMode += '+';
    std::FILE* f = ::fdopen(fd, streamMode.c_str());
    if (!f) {
        *error = errno;
        ::close(fd);
    }
    return GameFile(f);
}

}  // namespace

GameNameBatch::GameNameBatch() : outer_(currentBatch) {
    if (outer_ == 0) currentBatch = ++lastBatch;
}

GameNameBatch::~GameNameBatch() { currentBatch = outer_; }

fs::path ResolveGameName(std::string_view name, const fs::path& base) {
    const std::string cur = StartOf(name, base).native();
    const std::vector<std::string> parts = SplitComponents(name);
    // A name that exists as written resolves to itself: every folder on its way exists as
    // written too, so one look-up stands for one per component.
    if (!parts.empty()) {
        std::string written = KeepFolderMark(WrittenPath(parts, cur), name);
        std::error_code ec;
        if (fs::exists(written.empty() ? fs::path(".") : fs::path(written), ec)) return written;
    }
    return KeepFolderMark(ResolveParts(parts, cur), name);
}

GameFile OpenGameFile(std::string_view name, const char* mode) {
    std::string m = mode ? mode : "r";
    bool textRead = m.find('r') != std::string::npos && m.find('b') == std::string::npos &&
                    m.find('+') == std::string::npos;
    if (textRead) {
        std::optional<std::string> bytes = ReadGameFile(name, true);
        if (!bytes) return nullptr;
        // A private temporary copy with the CRs dropped behaves like a Windows text stream.
        GameFile tmp(std::tmpfile());
        if (!tmp) return nullptr;
        if (!bytes->empty() && std::fwrite(bytes->data(), 1, bytes->size(), tmp.get()) != bytes->size())
            return nullptr;
        std::rewind(tmp.get());
        return tmp;
    }
    std::string stdMode;
    for (char c : m)
        if (c != 't') stdMode.push_back(c);
    const std::vector<std::string> parts = SplitComponents(name);
    const std::string start = StartOf(name, fs::path()).native();
    int error = 0;
    // A read opens the name as written when it can: the file it finds is the one the
    // resolved name would give, without a look-up first.
    const bool readOnly = m.find('r') != std::string::npos && m.find('+') == std::string::npos;
    if (readOnly) {
        const std::string written = KeepFolderMark(WrittenPath(parts, start), name);
        if (!written.empty()) {
            if (GameFile f = OpenRegularFile(written.c_str(), stdMode, &error)) return f;
            // Resolved to the same name, the open would only fail again. Callers report
            // errno: it stays the open's.
            const std::string resolved = KeepFolderMark(ResolveParts(parts, start), name);
            if (resolved != written)
                if (GameFile f = OpenRegularFile(resolved.c_str(), stdMode, &error)) return f;
            errno = error;
            return nullptr;
        }
    }
    const fs::path resolved = ResolveGameName(name);
    GameFile f = OpenRegularFile(resolved.c_str(), stdMode, &error);
    if (!f) errno = error;
    return f;
}

namespace testing {

void UseFolderWatches(bool on) { Listings().UseWatches(on); }

}  // namespace testing

}  // namespace tess
