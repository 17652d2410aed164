/*
 * Tests for the file helpers, the path and comment utilities, StringHash and Logger. Tests that
 * touch files first create a vkrtest::TempDir, then work with relative names and read files back
 * through tess::ReadGameFile.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "temp_dir.h"
#include "tess/game_files.h"
#include "vkr/file_helpers.h"
#include "vkr/logger.h"

namespace {

// Counts the entries in /proc/self/fd, which ties this helper to Linux. The iterator's own
// descriptor is counted on both calls, so a before-and-after comparison still holds.
size_t OpenDescriptors() {
    size_t n = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd"); it != std::filesystem::directory_iterator();
         ++it)
        ++n;
    return n;
}

// "<missing>" marks a file that could not be read, so an expected empty text shows the file exists
// and is empty.
std::string FileText(const std::string& name) { return tess::ReadGameFile(name, false).value_or("<missing>"); }

}  // namespace

// The lookup ignores case, since "PRESENT.CFG" finds present.cfg. A directory, an empty name and a
// removed file are all reported as not readable.
TEST(VkrFileHelpers, IsFileReadable) {
    vkrtest::TempDir dir;
    ASSERT_TRUE(tess::WriteGameFileAtomic("present.cfg", "x"));
    std::filesystem::create_directory("folder");
    size_t before = OpenDescriptors();
    EXPECT_TRUE(vkr::IsFileReadable("present.cfg"));
    EXPECT_TRUE(vkr::IsFileReadable("PRESENT.CFG"));
    EXPECT_EQ(OpenDescriptors(), before);  // nothing stays open
    EXPECT_FALSE(vkr::IsFileReadable("absent.cfg"));
    EXPECT_FALSE(vkr::IsFileReadable("folder"));
    EXPECT_FALSE(vkr::IsFileReadable(""));
    std::filesystem::remove("present.cfg");
    EXPECT_FALSE(vkr::IsFileReadable("present.cfg"));
}

// The result is always the directory, a slash, then the path, with nothing normalised. An empty
// directory gives a leading slash, a trailing slash in the directory is doubled, backslashes stay,
// and percent signs are copied literally.
TEST(VkrFileHelpers, PrependPath) {
    struct Case {
        const char* path;
        const char* dir;
        const char* result;
    } cases[] = {
        {"file.tga", "textures", "textures/file.tga"},
        {"file.tga", "", "/file.tga"},
        {"", "textures", "textures/"},
        {"a\\b", "c/", "c//a\\b"},
        {"%s%n", "%d", "%d/%s%n"},
    };
    for (const Case& c : cases) {
        std::string path = c.path;
        vkr::PrependPath(path, c.dir);
        EXPECT_EQ(path, c.result);
    }
}

TEST(VkrFileHelpers, SkipCommentStopsAfterTheExactWord) {
    struct Case {
        const char* text;
        const char* rest;  // what the stream still holds
    } cases[] = {
        {"a b */ next", " next"},
        {"*/x a*/ */\tafter", "\tafter"},
        {"never closed */x", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.text);
        vkr::SkipComment(in);
        in.clear();
        std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(rest, c.rest) << c.text;
    }
}

// The table is the reflected CRC-32 table for polynomial 0xEDB88320. StringHash is checked against
// the plain bitwise update that starts from 0 and has no final inversion.
TEST(VkrFileHelpers, StringHashIsTheReflectedCrcUpdate) {
    uint32_t table[256];
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    // Bit by bit, from 0 and without a final inversion.
    auto bitwise = [](const std::string& s) {
        uint32_t crc = 0;
        for (unsigned char b : s) {
            crc ^= b;
            for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
        }
        return crc;
    };
    for (const char* s : {"123456789", "a", "nebulas\\stars\\top.tga", "\xff\x80"})
        EXPECT_EQ(vkr::StringHash(s, table), bitwise(s)) << s;
    EXPECT_EQ(vkr::StringHash("", table), 0u);
    EXPECT_EQ(vkr::StringHash(nullptr, table), 0u);
    uint32_t ones[256];
    std::fill(std::begin(ones), std::end(ones), 0xFFFFFFFFu);
    // Even with a table of all ones, empty text hashes to 0, so no table lookup happens when there
    // are no bytes.
    EXPECT_EQ(vkr::StringHash("", ones), 0u);
}

// Messages below the minimum level are dropped, and the open and close banners are logged at Note
// level. Minimum 0 or -3 keeps everything, 1 drops the note and the banners, 3 keeps only the
// level-5 line, and 6 keeps nothing. Each record is class, method, prefixed text and a blank line,
// all ending in CR LF, and level 5 has no prefix.
TEST(VkrLogger, RecordsByMinimumLevel) {
    vkrtest::TempDir dir;
    const std::string open = "Logger\r\nConstructor\r\nnote: Log file opened successfully\r\n\r\n";
    const std::string close = "Logger\r\nDestructor\r\nnote: Closing log file\r\n\r\n";
    const std::string note = "C\r\nM\r\nnote: n 100%s\r\n\r\n";
    const std::string warn = "C\r\nM\r\nwarning: w\r\n\r\n";
    const std::string fatal = "C\r\nM\r\nFATAL: f\r\n\r\n";
    const std::string five = "C\r\nM\r\nplain\r\n\r\n";
    struct Case {
        int32_t minLevel;
        std::string expected;
    } cases[] = {
        {0, open + note + warn + fatal + five + close},
        {-3, open + note + warn + fatal + five + close},
        {1, warn + fatal + five},
        {3, five},
        {6, ""},
    };
    for (const Case& c : cases) {
        {
            vkr::Logger log("run.log", c.minLevel);
            EXPECT_TRUE(log.IsOpen());
            // "100%s" comes out literally, so the text is not used as a format string.
            log.Log("C", "M", "n 100%s", vkr::Note);
            log.Log("C", "M", "w", vkr::Warning);
            log.Log("C", "M", "f", vkr::Fatal);
            log.Log("C", "M", "plain", 5);
        }
        EXPECT_EQ(FileText("run.log"), c.expected) << "minimum level " << c.minLevel;
    }
}

TEST(VkrLogger, FatalFlushesAtOnce) {
    vkrtest::TempDir dir;
    vkr::Logger log("flush.log", 1);
    log.Log("C", "M", "first", vkr::Warning);
    log.Log("C", "M", "f", vkr::Fatal);
    // The logger is still open here, yet the file already holds both records, so a Fatal message
    // writes out the earlier warning as well.
    EXPECT_EQ(FileText("flush.log"), "C\r\nM\r\nwarning: first\r\n\r\nC\r\nM\r\nFATAL: f\r\n\r\n");
}

TEST(VkrLogger, UnopenableFileWritesNothing) {
    vkrtest::TempDir dir;
    std::filesystem::create_directory("taken");
    // A directory with the same name cannot be opened as the log file. Logging then writes nothing
    // and leaves the directory in place.
    vkr::Logger log("taken", 0);
    EXPECT_FALSE(log.IsOpen());
    log.Log("C", "M", "t", vkr::Fatal);
    EXPECT_TRUE(std::filesystem::is_directory("taken"));
}
