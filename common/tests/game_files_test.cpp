#include "tess/game_files.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "file_size_limit.h"
#include "tess/game_names_testing.h"

namespace fs = std::filesystem;

namespace {

class GameFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("tess_files_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "Config");
        old_ = fs::current_path();
        fs::current_path(dir_);
    }
    void TearDown() override {
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    static void Write(const fs::path& p, const std::string& bytes) {
        std::ofstream(p, std::ios::binary) << bytes;
    }
    fs::path dir_, old_;
};

TEST_F(GameFilesTest, MatchesEveryComponentWithoutRegardToCase) {
    Write(dir_ / "Config" / "VDU.cfg", "x");
    EXPECT_EQ(tess::ResolveGameName("config\\vdu.CFG"), fs::path("Config") / "VDU.cfg");
    EXPECT_TRUE(tess::GameFileExists("CONFIG\\vdu.cfg"));
    EXPECT_TRUE(tess::GameFileExists("config/vdu.cfg"));
    EXPECT_FALSE(tess::GameFileExists("config\\other.cfg"));
    EXPECT_FALSE(tess::GameFileExists("config"));  // a folder is not a file
}

TEST_F(GameFilesTest, ExactNameWinsOverCaseVariant) {
    Write(dir_ / "tess_ogl.cfg", "lower");
    Write(dir_ / "TESS_OGL.cfg", "upper");
    EXPECT_EQ(*tess::ReadGameFile("TESS_OGL.cfg", false), "upper");
    EXPECT_EQ(*tess::ReadGameFile("tess_ogl.cfg", false), "lower");
}

TEST_F(GameFilesTest, MissingComponentsAreKeptAsWritten) {
    EXPECT_EQ(tess::ResolveGameName("config\\New\\File.txt"), fs::path("Config") / "New" / "File.txt");
    EXPECT_EQ(tess::ResolveGameName("nowhere\\a.txt"), fs::path("nowhere") / "a.txt");
}

TEST_F(GameFilesTest, TextModeDropsOnlyTheCrOfCrLf) {
    Write(dir_ / "t.txt", "a\r\nb\rc\r\n\r\n");
    EXPECT_EQ(*tess::ReadGameFile("T.TXT", true), "a\nb\rc\n\n");
    EXPECT_EQ(*tess::ReadGameFile("T.TXT", false), "a\r\nb\rc\r\n\r\n");

    tess::GameFile f = tess::OpenGameFile("t.txt", "r");
    ASSERT_TRUE(f);
    char buf[32] = {};
    size_t n = std::fread(buf, 1, sizeof buf, f.get());
    EXPECT_EQ(std::string(buf, n), "a\nb\rc\n\n");

    tess::GameFile b = tess::OpenGameFile("t.txt", "rb");
    ASSERT_TRUE(b);
    n = std::fread(buf, 1, sizeof buf, b.get());
    EXPECT_EQ(n, 10u);
}

TEST_F(GameFilesTest, WritesThroughMatchedFolderAndAtomically) {
    {
        tess::GameFile f = tess::OpenGameFile("config\\out.txt", "wb");
        ASSERT_TRUE(f);
        std::fputs("hi", f.get());
    }
    EXPECT_TRUE(fs::exists(dir_ / "Config" / "out.txt"));

    Write(dir_ / "opts.cfg", "old contents");
    ASSERT_TRUE(tess::WriteGameFileAtomic("OPTS.CFG", "new"));
    EXPECT_EQ(*tess::ReadGameFile("opts.cfg", false), "new");
    EXPECT_FALSE(fs::exists(dir_ / "opts.cfg.tmp"));
    EXPECT_FALSE(tess::WriteGameFileAtomic("missing_dir\\x.cfg", "x"));
}

// Any name whose file can be opened can be written whole, up to the longest a folder entry
// may be, in the working folder and in a folder below it.
TEST_F(GameFilesTest, AtomicWriteTakesEveryNameThatOpens) {
    const long longest = ::pathconf(".", _PC_NAME_MAX);
    ASSERT_GT(longest, 20);
    for (const std::string folder : {"", "Config\\"}) {
        for (const long length : {longest - 14, longest - 1, longest}) {
            const std::string base(static_cast<std::size_t>(length) - 4, 'n');
            const std::string name = folder + base + ".bmp";
            SCOPED_TRACE(name.size());
            ASSERT_TRUE(tess::OpenGameFile(name, "wb"));  // the name itself opens
            fs::remove(tess::ResolveGameName(name));
            EXPECT_TRUE(tess::WriteGameFileAtomic(name, "whole"));
            EXPECT_EQ(tess::ReadGameFile(name, false).value_or(""), "whole");
            fs::remove(tess::ResolveGameName(name));
        }
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "Config"), fs::directory_iterator()), 0);
}

// A name that ends in a separator names a folder: neither a whole-file write nor an open
// for writing puts a file at the name without it, nor into the folder.
TEST_F(GameFilesTest, ANameEndingInASeparatorWritesNoFile) {
    const struct {
        const char* what;
        const char* name;
        fs::path without;  // what the name would be without its separator
    } cases[] = {
        {"nothing of the name exists", "trailing\\", "trailing"},
        {"a file has the name", "opts.cfg\\", "opts.cfg"},
        {"a folder has the name", "config\\", "Config"},
        {"forward slash", "trailing/", "trailing"},
        {"in a folder", "config\\shot.bmp\\", fs::path("Config") / "shot.bmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Write(dir_ / "opts.cfg", "old");
        EXPECT_FALSE(tess::WriteGameFileAtomic(c.name, "new"));
        EXPECT_FALSE(tess::OpenGameFile(c.name, "wb"));
        // (a folder opens for reading, as it always did; its reads fail)
        if (c.without != "Config") {
            EXPECT_FALSE(tess::OpenGameFile(c.name, "rb"));
        }
        EXPECT_FALSE(tess::GameFileExists(c.name));
        EXPECT_EQ(*tess::ReadGameFile("opts.cfg", false), "old");
        if (c.without != "opts.cfg" && c.without != "Config") {
            EXPECT_FALSE(fs::exists(dir_ / c.without));
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "Config"), fs::directory_iterator()), 0);
    }
}

// The temporary file of a whole-file write is made new: a link (or file) already at a name
// it might take is never written through or moved into the target's place.
TEST_F(GameFilesTest, AtomicWriteNeverFollowsALinkAtItsTemporaryName) {
    const fs::path outside = dir_ / "outside" / "precious.txt";
    fs::create_directories(outside.parent_path());
    const struct {
        const char* what;
        std::vector<std::string> links;  // names beside the target that link outside
    } cases[] = {
        {"a stale link at <name>.tmp", {"opts.cfg.tmp"}},
        {"links at this process's first temporary names", [] {
             std::vector<std::string> names;
             for (int n = 0; n < 300; ++n)
                 names.push_back(tess::TemporaryNameBeside("opts.cfg", n).string());
             return names;
         }()},
        {"a link at the target itself", {"opts.cfg"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Write(outside, "precious");
        fs::remove(dir_ / "opts.cfg");
        for (const std::string& link : c.links) {
            fs::remove(dir_ / link);
            fs::create_symlink(outside, dir_ / link);
        }
        const bool written = tess::WriteGameFileAtomic("opts.cfg", "new");
        EXPECT_EQ(*tess::ReadGameFile(outside.string(), false), "precious");
        if (written) {
            EXPECT_FALSE(fs::is_symlink(dir_ / "opts.cfg"));
            EXPECT_EQ(*tess::ReadGameFile("opts.cfg", false), "new");
        }
        // Nothing but the links and the target is left in the folder.
        for (const auto& e : fs::directory_iterator(dir_)) {
            const std::string name = e.path().filename().string();
            const bool known = name == "opts.cfg" || name == "Config" || name == "outside" ||
                               std::find(c.links.begin(), c.links.end(), name) != c.links.end();
            EXPECT_TRUE(known) << name;
        }
        for (const std::string& link : c.links) {
            if (link != "opts.cfg") {
                EXPECT_TRUE(fs::is_symlink(dir_ / link)) << link;
            }
        }
        for (const std::string& link : c.links) fs::remove(dir_ / link);
    }
    // Without the stale names the write takes place.
    EXPECT_TRUE(tess::WriteGameFileAtomic("opts.cfg", "new"));
}

// A disk that fills during the write keeps the target as it was and leaves nothing beside it.
TEST_F(GameFilesTest, AtomicWriteOnAFullDiskKeepsTheOldFile) {
    Write(dir_ / "opts.cfg", "old contents");
    {
        const tess::testing::FileSizeLimit full(8);
        EXPECT_FALSE(tess::WriteGameFileAtomic("opts.cfg", "new contents, longer than the room"));
        tess::AtomicGameFile file("opts.cfg");
        ASSERT_TRUE(file.IsOpen());
        EXPECT_FALSE(file.Write("0123456789abcdef", 16));
        EXPECT_FALSE(file.Commit());
    }
    EXPECT_EQ(*tess::ReadGameFile("opts.cfg", false), "old contents");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Config", "opts.cfg"}));
    // Dropped without Commit, a temporary file goes too.
    { tess::AtomicGameFile dropped("opts.cfg"); EXPECT_TRUE(dropped.Write("x", 1)); }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

TEST_F(GameFilesTest, UnreadableFileGivesNothing) {
    EXPECT_FALSE(tess::ReadGameFile("absent.txt", true));
    EXPECT_FALSE(tess::OpenGameFile("absent.txt", "r"));
    EXPECT_FALSE(tess::OpenGameFile("absent.txt", "rb"));
}

// A folder where a file is expected, and a file whose reads fail, are missing files: no
// exception, no partial text.
TEST_F(GameFilesTest, FailedReadsReportNothingAndNeverThrow) {
    fs::create_directories(dir_ / "tess_1.cfg");
    for (bool text : {true, false}) {
        std::optional<std::string> got;
        EXPECT_NO_THROW(got = tess::ReadGameFile("TESS_1.CFG", text));
        EXPECT_FALSE(got);
    }
    // A text stream is read whole first; a binary one reports its failed reads itself.
    for (const char* mode : {"r", "rt"}) EXPECT_FALSE(tess::OpenGameFile("tess_1.cfg", mode)) << mode;
    // Reading this process's memory from offset 0 fails with an I/O error.
    if (fs::exists("/proc/self/mem")) {
        std::optional<std::string> got;
        EXPECT_NO_THROW(got = tess::ReadGameFile("/proc/self/mem", false));
        EXPECT_FALSE(got);
    }
}

}  // namespace
