// Names that are not there, folders that change while their listings are kept, and files
// that are not regular files.
#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "scratch_folder.h"
#include "tess/game_files.h"
#include "tess/game_names_testing.h"
#include "tess/text_case.h"

namespace fs = std::filesystem;

namespace {

class GameNamesTest : public ::testing::TestWithParam<bool>, protected ScratchFolderTest {
  protected:
    void SetUp() override {
        tess::testing::UseFolderWatches(GetParam());
        EnterScratch("tess_names_");
        fs::create_directories("Save");
    }
    void TearDown() override {
        LeaveScratch();
        tess::testing::UseFolderWatches(true);
    }
    static void Write(const fs::path& p, const std::string& bytes = "x") { std::ofstream(p, std::ios::binary) << bytes; }
};

// The resolution as it was made before listings were kept: every component that is not
// there as written is searched for in a fresh read of its folder.
fs::path ScanningResolve(std::string_view name) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : name) {
        if (c == '\\' || c == '/') {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    fs::path path = !name.empty() && (name[0] == '/' || name[0] == '\\') ? fs::path("/") : fs::path();
    bool matching = true;
    for (const std::string& part : parts) {
        if (part == ".") continue;
        std::error_code ec;
        const fs::path dir = path.empty() ? fs::path(".") : path;
        if (matching && part != ".." && !fs::exists(dir / part, ec)) {
            std::optional<std::string> found;
            for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
                if (tess::EqualNoCase(it->path().filename().string(), part)) {
                    found = it->path().filename().string();
                    break;
                }
            if (found) {
                path /= *found;
                continue;
            }
            matching = false;
        }
        path /= part;
    }
    // A name that ends in a separator names a folder and keeps its separator.
    if (!parts.empty() && (name.back() == '\\' || name.back() == '/')) path /= "";
    return path;
}

TEST_P(GameNamesTest, ResolvesATableOfNamesAsAFreshScanDoes) {
    for (const char* f : {"Save/Pilot.GSW", "Save/pilot.gsw", "Save/other.wsg", "Data.TRE", "data.tre", "MIX.tre"})
        Write(f);
    fs::create_directories("Save/Deep");
    Write("Save/Deep/Inner.TXT");
    const char* names[] = {
        "save\\pilot.gsw", "SAVE\\PILOT.GSW", "Save\\Pilot.GSW", "save\\Other.WSG", "save\\absent.gsw",
        "DATA.TRE", "data.TRE", "mix.TRE", "Mix.tre", "absent.tre", "save\\deep\\inner.txt",
        "SAVE\\DEEP\\absent.txt", "nowhere\\a.txt", "save\\..\\DATA.tre", ".\\save\\.\\PILOT.gsw",
        "save\\pilot.gsw\\below", "", "\\", "save\\", "save\\pilot.gsw\\", "data.tre/",
    };
    // Twice: the second time from the kept listings.
    for (int round = 0; round < 2; ++round)
        for (const char* name : names)
            EXPECT_EQ(tess::ResolveGameName(name), ScanningResolve(name)) << name << " round " << round;
}

TEST_P(GameNamesTest, FileCreatedAfterTheFolderWasListedIsFound) {
    EXPECT_FALSE(tess::GameFileExists("save\\quick.gsw"));  // lists Save
    Write("Save/Quick.GSW", "saved");
    EXPECT_TRUE(tess::GameFileExists("save\\quick.gsw"));
    EXPECT_EQ(tess::ReadGameFile("SAVE\\QUICK.gsw", false).value_or(""), "saved");
    // And one made under another case after the first was found.
    Write("Save/second.GSW", "2");
    EXPECT_EQ(tess::ResolveGameName("save\\SECOND.gsw"), fs::path("Save") / "second.GSW");
}

// A folder whose times say it changed long ago, and whose times do not move when a file
// is added: a file system with coarse or lagging times.
TEST_P(GameNamesTest, SecondFileInAFolderAgedPastTheWindowIsFound) {
    fs::create_directories("Aged");
    Write("Aged/First.gsw");
    timespec aged[2] = {{std::time(nullptr) - 60, 0}, {std::time(nullptr) - 60, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, "Aged", aged, 0), 0);
    EXPECT_TRUE(tess::GameFileExists("aged\\first.gsw"));  // lists Aged
    Write("Aged/Second.gsw");
    ASSERT_EQ(::utimensat(AT_FDCWD, "Aged", aged, 0), 0);
    EXPECT_TRUE(tess::GameFileExists("aged\\second.gsw"));
    EXPECT_EQ(tess::ResolveGameName("AGED\\SECOND.GSW"), fs::path("Aged") / "Second.gsw");
}

// A batch checks each listing once; a name as written is still looked at each time, and
// once the batch ends every listing is checked again.
TEST_P(GameNamesTest, BatchChecksListingsOnceAndNamesAsWrittenAlways) {
    {
        const tess::GameNameBatch batch;
        EXPECT_FALSE(tess::GameFileExists("save\\quick.gsw"));  // lists Save
        Write("Save/Quick.GSW", "saved");
        EXPECT_EQ(tess::ReadGameFile("Save\\Quick.GSW", false).value_or(""), "saved");
        fs::remove("Save/Quick.GSW");
        EXPECT_FALSE(tess::OpenGameFile("Save\\Quick.GSW", "rb"));
        Write("Save/Quick.GSW", "again");
        const tess::GameNameBatch nested;
    }
    EXPECT_EQ(tess::ReadGameFile("SAVE\\quick.gsw", false).value_or(""), "again");
}

TEST_P(GameNamesTest, FileRemovedOrRenamedIsNotFound) {
    Write("Save/Quick.GSW", "saved");
    EXPECT_TRUE(tess::GameFileExists("save\\quick.gsw"));
    fs::remove("Save/Quick.GSW");
    EXPECT_FALSE(tess::GameFileExists("save\\quick.gsw"));
    EXPECT_FALSE(tess::OpenGameFile("save\\quick.gsw", "rb"));
    Write("Save/A.gsw");
    EXPECT_TRUE(tess::GameFileExists("save\\a.GSW"));
    fs::rename("Save/A.gsw", "Save/B.gsw");
    EXPECT_FALSE(tess::GameFileExists("save\\a.GSW"));
    EXPECT_TRUE(tess::GameFileExists("save\\b.GSW"));
}

TEST_P(GameNamesTest, FolderReplacedOrWorkingFolderChangedIsReadAgain) {
    Write("Save/Old.gsw");
    EXPECT_TRUE(tess::GameFileExists("save\\old.gsw"));
    fs::rename("Save", "Gone");
    fs::create_directories("Save");
    Write("Save/New.gsw");
    EXPECT_FALSE(tess::GameFileExists("save\\old.gsw"));
    EXPECT_TRUE(tess::GameFileExists("save\\new.gsw"));

    // The same relative names in another working folder.
    fs::create_directories("other/save");
    Write("other/save/Else.gsw");
    EXPECT_FALSE(tess::GameFileExists("save\\else.gsw"));
    fs::current_path("other");
    EXPECT_TRUE(tess::GameFileExists("save\\else.gsw"));
    EXPECT_FALSE(tess::GameFileExists("save\\new.gsw"));
    fs::current_path(dir_);
    EXPECT_TRUE(tess::GameFileExists("SAVE\\NEW.gsw"));
}

TEST_P(GameNamesTest, ManyFoldersAndManyMissesStayRight) {
    for (int i = 0; i < 100; ++i) {
        fs::create_directories("F" + std::to_string(i));
        Write("F" + std::to_string(i) + "/Member.TXT");
    }
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 100; ++i) {
            const std::string folder = "f" + std::to_string(i);
            EXPECT_EQ(tess::ResolveGameName(folder + "\\member.txt"), fs::path("F" + std::to_string(i)) / "Member.TXT");
            EXPECT_FALSE(tess::GameFileExists(folder + "\\none.txt"));
        }
}

INSTANTIATE_TEST_SUITE_P(Watches, GameNamesTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Watched" : "Unwatched"; });

// Runs `body` in a child process; its result, or nothing when it did not end in time.
std::optional<bool> InChild(const std::function<bool()>& body, std::chrono::milliseconds deadline) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) ::_exit(body() ? 0 : 1);
    const auto until = std::chrono::steady_clock::now() + deadline;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class NotRegularFileTest : public ::testing::Test, protected ScratchFolderTest {
  protected:
    void SetUp() override {
        EnterScratch("tess_fifo_");
        fs::create_directories("divx");
    }
    void TearDown() override { LeaveScratch(); }
};

// A FIFO in place of an archive or a movie would hold every open until a writer came.
TEST_F(NotRegularFileTest, FifoInPlaceOfAGameFileIsRefusedWithoutWaiting) {
    struct Case {
        const char* onDisk;
        const char* asked;
    };
    const Case cases[] = {
        {"tess_data.tre", "tess_data.tre"}, {"tess_sim.tre", "TESS_SIM.tre"}, {"tess_ogl.tre", "tess_ogl.tre"},
        {"divx/intro.dvx", "divx\\intro.dvx"}, {"divx/Other.DVX", "DIVX\\other.dvx"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(::mkfifo(c.onDisk, 0600), 0) << c.onDisk;
        for (const char* mode : {"rb", "r", "rt", "r+b", "ab", "wb"}) {
            const std::string asked = c.asked;
            const std::string m = mode;
            const std::optional<bool> refused = InChild(
                [&] {
                    if (tess::OpenGameFile(asked, m.c_str())) return false;
                    return !tess::ReadGameFile(asked, m == "r");
                },
                std::chrono::seconds(10));
            ASSERT_TRUE(refused.has_value()) << c.asked << " " << mode << ": the open did not return";
            EXPECT_TRUE(*refused) << c.asked << " " << mode << ": not refused";
        }
        EXPECT_FALSE(tess::GameFileExists(c.asked));
    }
}

// The opens a watcher has reported since the last look.
int OpensReported(int watcher) {
    int opens = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = ::read(watcher, buffer, sizeof buffer)) > 0;)
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            at += static_cast<ssize_t>(sizeof event + event.len);
            opens += (event.mask & IN_OPEN) != 0;
        }
    return opens;
}

// A FIFO is refused before anything opens it: opening some devices and FIFOs acts on them.
// A folder opens for reading, as it always did, and gives nothing. The kernel reports
// every open of a watched FIFO or folder.
TEST_F(NotRegularFileTest, FifoIsRefusedWithoutBeingOpenedAndAFolderGivesNothing) {
    ASSERT_EQ(::mkfifo("Pipe.tre", 0600), 0);
    fs::create_directories("Folder.tre");
    const int watcher = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watcher, 0);
    struct Case {
        const char* onDisk;
        const char* asked;
        bool opensToRead;
    };
    const Case cases[] = {
        {"Pipe.tre", "Pipe.tre", false}, {"Pipe.tre", "pipe.TRE", false},
        {"Folder.tre", "Folder.tre", true}, {"Folder.tre", "FOLDER.tre", true},
    };
    for (const Case& c : cases) {
        const int watch = ::inotify_add_watch(watcher, c.onDisk, IN_OPEN);
        ASSERT_GE(watch, 0) << c.onDisk;
        for (const char* mode : {"rb", "r", "r+b", "ab", "wb"}) {
            const std::string asked = c.asked;
            const std::string m = mode;
            const bool read = m == "rb";
            const std::optional<bool> refused = InChild(
                [&] {
                    tess::GameFile f = tess::OpenGameFile(asked, m.c_str());
                    if (read && c.opensToRead) return f && !tess::ReadGameFile(asked, false);
                    return !f && !tess::ReadGameFile(asked, m == "r");
                },
                std::chrono::seconds(10));
            ASSERT_TRUE(refused.has_value()) << c.asked << " " << mode << ": the open did not return";
            EXPECT_TRUE(*refused) << c.asked << " " << mode << ": opened, or gave bytes";
            if (!c.opensToRead) {
                EXPECT_EQ(OpensReported(watcher), 0) << c.asked << " " << mode << ": opened";
            }
        }
        ::inotify_rm_watch(watcher, watch);
        OpensReported(watcher);  // and the end of the watch
    }
    ::close(watcher);
}

TEST_F(NotRegularFileTest, FolderGivesNoBytesDeviceIsRefusedAndRegularFilesStillOpen) {
    fs::create_directories("tess_data.tre");
    EXPECT_FALSE(tess::ReadGameFile("tess_data.tre", false));
    EXPECT_FALSE(tess::OpenGameFile("tess_data.tre", "ab"));
    EXPECT_FALSE(tess::OpenGameFile("absent.tre", "rb"));
    EXPECT_EQ(errno, ENOENT);  // callers name the reason
    EXPECT_FALSE(tess::OpenGameFile("/dev/null", "rb"));
    EXPECT_FALSE(tess::OpenGameFile("/dev/null", "wb"));

    std::ofstream("Data.bin", std::ios::binary) << "abc";
    tess::GameFile f = tess::OpenGameFile("data.BIN", "r+b");
    ASSERT_TRUE(f);
    EXPECT_EQ(std::fputs("X", f.get()), 1);
    f.reset();
    {
        tess::GameFile a = tess::OpenGameFile("data.bin", "ab");  // the matched file
        ASSERT_TRUE(a);
        std::fputs("Z", a.get());
    }
    EXPECT_EQ(tess::ReadGameFile("DATA.bin", false).value_or(""), "XbcZ");
    EXPECT_FALSE(fs::exists("data.bin"));
    // Reads block again once opened: a read of a regular file never returns early.
    tess::GameFile r = tess::OpenGameFile("Data.bin", "rb");
    ASSERT_TRUE(r);
    char buf[8] = {};
    EXPECT_EQ(std::fread(buf, 1, sizeof buf, r.get()), 4u);
}

}  // namespace
