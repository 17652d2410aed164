/*
 * Builds TRE archives byte by byte with BuildArchive, writes them into the test's scratch folder,
 * and checks TreArchive against them. Open reads the header and directory and refuses files too
 * short for them. Find then looks a name up exactly and hands back the archive's FILE* positioned
 * at the member's data, along with its size. ReadMember reads that data from wherever Find left
 * the stream. Each failed Find is given seeded values, such as 77, 5 or 12345, so the test can
 * show that both outputs are left untouched.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "tess/game_files.h"
#include "vkr/tre_archive.h"

using vkr::TreArchive;

namespace {

// A name of exactly kTreNameSize bytes fills the field with no terminating NUL.
struct Member {
    std::string name;  // written into the 256-byte field, cut to it
    std::string data;
};

// Stores v little-endian over four existing bytes, without growing out. For example, v =
// 0x01020304 written at 8 puts 04 03 02 01 at offsets 8 to 11.
void PutU32(std::string& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// An archive in the shared format: header, directory, then the members' data in order.
std::string BuildArchive(const std::vector<Member>& members) {
    // The header and directory are zero-filled, so shorter names end in NULs. The count goes at
    // offset 0 and 12 reserved bytes at offset 4. Each entry holds the data size at +4, the data
    // offset at +8 and the name at +16. The offset is out.size() before that member's data is
    // appended, so the data follows the directory in member order. With members "AAAA" and "BBBB",
    // the first starts at kTreHeaderSize + 2 * kTreEntrySize and the second 4 bytes later.
    std::string out(vkr::kTreHeaderSize + members.size() * vkr::kTreEntrySize, '\0');
    PutU32(out, 0, static_cast<uint32_t>(members.size()));
    std::memcpy(&out[4], "reserved1234", 12);
    for (size_t i = 0; i < members.size(); ++i) {
        size_t e = vkr::kTreHeaderSize + i * vkr::kTreEntrySize;
        PutU32(out, e + 0, 0xAAAAAAAAu);
        PutU32(out, e + 4, static_cast<uint32_t>(members[i].data.size()));
        PutU32(out, e + 8, static_cast<uint32_t>(out.size()));
        PutU32(out, e + 12, 0xBBBBBBBBu);
        std::memcpy(&out[e + 16], members[i].name.data(), std::min(members[i].name.size(), vkr::kTreNameSize));
        out += members[i].data;
    }
    return out;
}

// Reads up to size bytes from the current position and shrinks the result to what fread returned.
// A member whose data lies past the end of the file therefore reads as "".
std::string ReadMember(std::FILE* f, uint32_t size) {
    std::string s(size, '\0');
    size_t got = std::fread(s.data(), 1, size, f);
    s.resize(got);
    return s;
}

// The separators are backslashes. A lookup with '/' does not match, as the cases below show.
const std::string kSides = "nebulas\\stars\\sides.tga";

}  // namespace

// Lookup compares names byte for byte: a different case, another separator, a shorter name or a
// longer name all miss. For a name stored twice, the first entry wins. The 256-byte name matches
// only at its full length, neither at 255 nor at 257.
TEST(VkrTreArchive, LookupIsExactAndCaseSensitive) {
    vkrtest::TempDir dir;
    const std::string longName(256, 'n');  // fills the field without a NUL
    ASSERT_TRUE(tess::WriteGameFileAtomic(
        "tess_ogl.tre", BuildArchive({{kSides, "SIDES"},
                                      {"nebulas\\stars\\top.tga", "TOP"},
                                      {kSides, "SECOND COPY"},
                                      {longName, "LONG"}})));
    TreArchive archive;
    ASSERT_TRUE(archive.Open("TESS_OGL.TRE"));  // the file name itself is found without regard to case
    EXPECT_EQ(archive.EntryCount(), 4u);
    EXPECT_EQ(std::memcmp(archive.Header().headerReserved, "reserved1234", 12), 0);

    struct Case {
        std::string name;
        bool found;
        std::string data;
    } cases[] = {
        {kSides, true, "SIDES"},  // the first of two equal names
        {"nebulas\\stars\\top.tga", true, "TOP"},
        {"NEBULAS\\stars\\sides.tga", false, ""},
        {"nebulas/stars/sides.tga", false, ""},
        {"nebulas\\stars\\sides.tg", false, ""},
        {"nebulas\\stars\\sides.tga2", false, ""},
        {"", false, ""},
        {longName, true, "LONG"},
        {longName + "n", false, ""},
        {longName.substr(0, 255), false, ""},
    };
    for (const Case& c : cases) {
        std::FILE* file = nullptr;
        uint32_t size = 77;
        EXPECT_EQ(archive.Find(c.name, file, size), c.found) << c.name;
        if (c.found) {
            ASSERT_NE(file, nullptr);
            EXPECT_EQ(size, c.data.size());
            EXPECT_EQ(ReadMember(file, size), c.data) << c.name;
        } else {
            EXPECT_EQ(file, nullptr);
            EXPECT_EQ(size, 77u);
        }
    }
}

// Find hands out the same FILE* every time and repositions it. Data from an earlier Find must
// therefore be read before the next Find is called.
TEST(VkrTreArchive, SuccessiveFindsShareOneFile) {
    vkrtest::TempDir dir;
    ASSERT_TRUE(tess::WriteGameFileAtomic("a.tre", BuildArchive({{"one", "11111"}, {"two", "22"}})));
    TreArchive archive;
    ASSERT_TRUE(archive.Open("a.tre"));
    std::FILE* first = nullptr;
    std::FILE* second = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(archive.Find("one", first, size));
    ASSERT_TRUE(archive.Find("two", second, size));
    EXPECT_EQ(first, second);
    EXPECT_EQ(ReadMember(second, size), "22");
}

// A failed Open leaves the reader closed, with a count of 0, an empty directory and nothing found.
// The cases: claimsThree states 3 entries where only two follow; "short directory" cuts the file
// 100 bytes into the second entry; a count of 0xFFFFFFFF times kTreEntrySize does not fit in 32
// bits. An empty directory opens, but still finds nothing.
TEST(VkrTreArchive, RefusesDirectoriesThatDoNotFitTheFile) {
    vkrtest::TempDir dir;
    const std::string whole = BuildArchive({{"a", "AAAA"}, {"b", "BBBB"}});
    std::string overflow = BuildArchive({{"a", "AAAA"}});
    PutU32(overflow, 0, 0xFFFFFFFFu);
    std::string claimsThree = BuildArchive({{"a", ""}, {"b", ""}});
    PutU32(claimsThree, 0, 3);
    struct Case {
        const char* label;
        std::string bytes;
        bool opens;
        uint32_t entries;
    } cases[] = {
        {"empty directory", BuildArchive({}), true, 0},
        {"whole", whole, true, 2},
        {"empty file", "", false, 0},
        {"short header", std::string("\x01\x00\x00", 3), false, 0},
        {"short directory", whole.substr(0, vkr::kTreHeaderSize + vkr::kTreEntrySize + 100), false, 0},
        {"count beyond the directory", claimsThree, false, 0},
        {"count that overflows", overflow, false, 0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(tess::WriteGameFileAtomic("x.tre", c.bytes));
        TreArchive archive;
        EXPECT_EQ(archive.Open("x.tre"), c.opens) << c.label;
        EXPECT_EQ(archive.IsOpen(), c.opens) << c.label;
        EXPECT_EQ(archive.EntryCount(), c.entries) << c.label;
        EXPECT_EQ(archive.Directory().size(), c.entries) << c.label;
        std::FILE* file = nullptr;
        uint32_t size = 0;
        EXPECT_EQ(archive.Find("a", file, size), c.opens && c.entries > 0) << c.label;
    }
}

// Find before any Open, and after a failed Open of a missing file or a directory, returns false
// and leaves file and size at their seeded values.
TEST(VkrTreArchive, ClosedReaderFindsNothing) {
    vkrtest::TempDir dir;
    TreArchive archive;
    std::FILE* file = nullptr;
    uint32_t size = 5;
    EXPECT_FALSE(archive.Find("a", file, size));  // before Open
    EXPECT_FALSE(archive.Open("missing.tre"));
    EXPECT_FALSE(archive.Find("a", file, size));
    std::filesystem::create_directory("folder.tre");
    EXPECT_FALSE(archive.Open("folder.tre"));
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(size, 5u);
}

// The offset is set to 1 << 30, past the end of the file. Find still reports the member, and only
// the read comes back empty.
TEST(VkrTreArchive, MemberPastTheEndIsFoundAndReadsEmpty) {
    vkrtest::TempDir dir;
    std::string bytes = BuildArchive({{"far", "x"}});
    PutU32(bytes, vkr::kTreHeaderSize + 8, 1u << 30);  // data offset far beyond the file
    ASSERT_TRUE(tess::WriteGameFileAtomic("far.tre", bytes));
    TreArchive archive;
    ASSERT_TRUE(archive.Open("far.tre"));
    std::FILE* file = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(archive.Find("far", file, size));
    EXPECT_EQ(ReadMember(file, size), "");
}

// A stream that cannot be positioned past its end (a memory stream, or a file beyond the
// reach of a 32-bit offset): the member still reads empty, not as the previous member.
TEST(VkrTreArchive, UnreachableMemberDoesNotReadAsThePreviousOne) {
    // fmemopen reads the caller's buffer in place, so bytes is declared before archive and
    // therefore outlives it. The GameFile wrapper takes the stream, and Open takes ownership of it
    // by move.
    std::string bytes = BuildArchive({{"near", "near bytes"}, {"far", "far bytes"}});
    PutU32(bytes, vkr::kTreHeaderSize + vkr::kTreEntrySize + 8, 1u << 30);
    tess::GameFile memory(fmemopen(bytes.data(), bytes.size(), "rb"));
    ASSERT_NE(memory, nullptr);
    TreArchive archive;
    ASSERT_TRUE(archive.Open(std::move(memory)));
    std::FILE* file = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(archive.Find("near", file, size));
    EXPECT_EQ(ReadMember(file, 4), "near");
    ASSERT_TRUE(archive.Find("far", file, size));
    EXPECT_EQ(ReadMember(file, size), "");
}

// Every answer of Find equals a walk of the directory in order, for a table of names:
// duplicates, case variants, names alike in their first eight bytes, missing names.
TEST(VkrTreArchive, FindEqualsAWalkOfTheDirectory) {
    // The 300 extra members make the directory larger than the small archives above. Names such as
    // "nebulas\\x" and "nebulas\\y" share their first eight bytes. The member with an empty name
    // makes "" a name that can be found here.
    vkrtest::TempDir dir;
    std::vector<Member> members = {{kSides, "1"},          {"Nebulas\\Stars\\Sides.tga", "2"}, {kSides, "3"},
                                   {"nebulas\\x", "4"},    {"nebulas\\y", "5"},                {"", "6"},
                                   {"nebulas\\x", "7"},    {std::string(256, 'n'), "8"}};
    for (int i = 0; i < 300; ++i) members.push_back({"textures\\t" + std::to_string(i) + ".tga", std::to_string(i)});
    ASSERT_TRUE(tess::WriteGameFileAtomic("tess_ogl.tre", BuildArchive(members)));
    TreArchive archive;
    ASSERT_TRUE(archive.Open(std::string("tess_ogl.tre")));
    std::vector<std::string> names = {kSides,        "Nebulas\\Stars\\Sides.tga", "NEBULAS\\STARS\\SIDES.TGA",
                                      "nebulas\\x",  "nebulas\\X",                "nebulas\\z",
                                      "",            std::string(256, 'n'),       std::string(255, 'n'),
                                      "textures\\t299.tga", "textures\\t300.tga", "textures/t1.tga"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const vkr::TreEntry* first = nullptr;
        for (const vkr::TreEntry& e : archive.Directory())
            if (!first && e.Name() == name) first = &e;
        std::FILE* f = nullptr;
        uint32_t size = 12345;
        ASSERT_EQ(archive.Find(name, f, size), first != nullptr);
        if (!first) {
            EXPECT_EQ(f, nullptr);
            EXPECT_EQ(size, 12345u);
            continue;
        }
        EXPECT_EQ(size, first->dataSize);
        // The entry's index in Directory() matches its index in members, because BuildArchive
        // writes the entries in member order.
        EXPECT_EQ(ReadMember(f, size), members[static_cast<size_t>(first - archive.Directory().data())].data);
    }
}
