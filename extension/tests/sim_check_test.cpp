// The file digest and the simulator-archive check on registries of real archive files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "archives.h"
#include "folder_filter.h"
#include "hostsim/sim_host.h"
#include "sim_check.h"
#include "support/archive_writer.h"

namespace tess {
namespace {

using testing::ArchiveWriter;
using testing::TempGameFolder;

// Renders each digest byte as two lower-case hex digits, so 16 bytes give 32 characters; the
// three-byte buffer holds both digits plus the NUL that snprintf always writes.
std::string Hex(const Md5Bytes& d) {
    std::string out;
    char b[3];
    for (uint8_t v : d) {
        std::snprintf(b, sizeof b, "%02x", v);
        out += b;
    }
    return out;
}

// Digests a whole string in one Update, so reference digests can be compared as text.
std::string Md5Of(const std::string& s) {
    Md5Digest md5;
    md5.Update(s.data(), s.size());
    return Hex(md5.Final());
}

// Each fixture gets its own TempGameFolder named after its suite and test, so no test sees
// another's files. Slashes, which parameterised test names contain, become underscores so the name
// stays one path component.
std::string TestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("simcheck_") + info->test_suite_name() + "_" + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    return name;
}

TEST(Md5DigestTest, MatchesTheReferenceSuite) {
    const struct {
        std::string input;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        // 55, 56 and 64 bytes: the padding edges.
        {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
        {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
        {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
    };
    // Each input goes through one Update and Final. The failure message gives the input's length
    // rather than its text, since several inputs are long runs of one letter.
    for (const auto& c : cases) EXPECT_EQ(Md5Of(c.input), c.digest) << "input of " << c.input.size() << " bytes";
}

TEST(Md5DigestTest, PiecewiseUpdatesGiveTheSameDigest) {
    const std::string text = "12345678901234567890123456789012345678901234567890123456789012345678901234567890";
    Md5Digest md5;
    // The same 80 bytes go in as 7-byte pieces. The tenth piece covers bytes 63 to 69 and so
    // straddles the 64-byte block boundary, and the last piece is 3 bytes. The result must still
    // equal the one-shot digest.
    for (std::size_t at = 0; at < text.size(); at += 7) md5.Update(text.data() + at, std::min<std::size_t>(7, text.size() - at));
    EXPECT_EQ(Hex(md5.Final()), "57edf4a22be3c955ac49da2e2107b67a");
}

class DigestFileTest : public ::testing::Test {
protected:
    TempGameFolder folder{TestName()};
};

TEST_F(DigestFileTest, DigestsAFileLargerThanOneBlock) {
    // A million bytes spans many 64-byte blocks, so DigestFile must carry the digest state across
    // everything it reads.
    folder.WriteFile("million.bin", std::string(1000000, 'a'));
    Md5Bytes digest{};
    ASSERT_EQ(DigestFile("million.bin", digest), kDigestDone);
    EXPECT_EQ(Hex(digest), "7707d6ae4e027c70eea2a935c2296f21");
}

TEST_F(DigestFileTest, TextIsTheMaskedDigestInLowerCase) {
    folder.WriteFile("empty.tre", "");
    char text[kDigestTextSize];
    // The file is written in lower case but asked for in capitals, and the test expects the digest
    // to be found under the capitalised name.
    ASSERT_EQ(DigestFileText("EMPTY.TRE", text), kDigestDone);
    // These are the bytes of the empty-input reference digest, because the file is empty.
    const uint8_t empty[16] = {0xd4, 0x1d, 0x8c, 0xd9, 0x8f, 0x00, 0xb2, 0x04,
                               0xe9, 0x80, 0x09, 0x98, 0xec, 0xf8, 0x42, 0x7e};
    std::string expected;
    char b[3];
    for (unsigned i = 0; i < 16; ++i) {
        // Each byte is XORed with the mask byte for its position before it is formatted; this
        // masking is the only thing that separates the text from the plain digest.
        std::snprintf(b, sizeof b, "%02x", static_cast<unsigned>(empty[i] ^ DigestMaskByte(i)));
        expected += b;
    }
    EXPECT_EQ(std::string(text), expected);
    // The mask really changes every byte's position-dependent value.
    EXPECT_NE(std::string(text), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST_F(DigestFileTest, MissingFileGivesTwoAndNamesIt) {
    char text[kDigestTextSize] = "untouched";
    ::testing::internal::CaptureStdout();
    const int result = DigestFileText("absent.tre", text);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, kDigestCannotOpen);
    // The report goes to stdout and gives the name as the caller passed it, followed by the
    // system's reason text.
    EXPECT_EQ(out, "Error: FileName='absent.tre' -- No such file or directory\n");
    // On failure the buffer keeps its old contents, so no partial text is left behind.
    EXPECT_STREQ(text, "untouched");
}

TEST_F(DigestFileTest, UnreadableStreamGivesThree) {
    // A folder opens for reading but every read of it fails.
    std::filesystem::create_directories(folder.Path() / "folder.tre");
    Md5Bytes digest{};
    // A sentinel byte shows that a failed read writes nothing into the digest.
    digest[0] = 0x77;
    EXPECT_EQ(DigestFile("folder.tre", digest), kDigestReadError);
    EXPECT_EQ(digest[0], 0x77);
}

// ---- The check -----------------------------------------------------------------------

constexpr host::Addr kFilterCall = 0x4b23b8;

class CheckSimArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetArchiveRegistry();
        ResetFolderFilter();
        // Uploads start out barred, so a test that expects 1 only passes if the check itself sets
        // it.
        UploadAllowed = 0;
        // The host's call of its loose-file routine, as the unpatched host has it.
        const uint32_t rel = kHostOpenFolderFile - kFolderOpenCallReturn;
        // Writes a call opcode and its little-endian rel32 operand aimed at kHostOpenFolderFile.
        // While this operand is unchanged, the check treats the filter as not installed, as the
        // "filter patch missing" case shows.
        sim.Mem().Seed(kFilterCall, {0xE8, static_cast<uint8_t>(rel), static_cast<uint8_t>(rel >> 8),
                                     static_cast<uint8_t>(rel >> 16), static_cast<uint8_t>(rel >> 24)});
        // other.tre is the competing archive. tess_sim.tre is the simulator archive whose digest
        // is checked.
        ArchiveWriter().Add("config\\vdu.cfg", "vdu data").Write(folder.Path() / "other.tre");
        ArchiveWriter().Add("missions\\s0.mis", "simulator mission").Write(folder.Path() / "tess_sim.tre");
        char text[kDigestTextSize];
        ASSERT_EQ(DigestFileText("tess_sim.tre", text), kDigestDone);
        // The expected text becomes the masked digest of the archive as it was just written, so
        // the check passes whenever the registry and the filter are right.
        SetExpectedSimDigest(text);
    }
    void TearDown() override {
        // An empty text brings back the build's setting (see BuiltInDigestIsTheBuildSetting), so
        // the next test does not inherit this one's text.
        SetExpectedSimDigest("");
        ResetArchiveRegistry();
    }

    sim::SimHost sim;
    TempGameFolder folder{TestName()};
};

TEST_F(CheckSimArchiveTest, RegistryFilterAndDigestDecide) {
    struct Reg {
        const char* path;
        int32_t priority;
    };
    struct Case {
        const char* what;
        std::vector<Reg> registry;
        bool filter;
        bool allowed;
    };
    // Taken together, these cases require tess_sim.tre, in any letter case, to be registered last,
    // with a priority above every other archive and not below 0. A tie, an earlier registration,
    // an empty registry or a missing filter each bar uploads.
    const Case cases[] = {
        {"simulator last and highest", {{"other.tre", 1}, {"tess_sim.tre", 5}}, true, true},
        {"registered in capitals", {{"other.tre", 1}, {"TESS_SIM.TRE", 2}}, true, true},
        {"alone at priority 0", {{"tess_sim.tre", 0}}, true, true},
        {"a tie of priorities", {{"other.tre", 5}, {"tess_sim.tre", 5}}, true, false},
        {"a negative lone priority", {{"tess_sim.tre", -1}}, true, false},
        {"not registered last", {{"tess_sim.tre", 5}, {"other.tre", 1}}, true, false},
        {"a higher earlier archive", {{"other.tre", 9}, {"tess_sim.tre", 5}}, true, false},
        {"nothing registered", {}, true, false},
        {"the filter patch missing", {{"other.tre", 1}, {"tess_sim.tre", 5}}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetArchiveRegistry();
        const uint32_t rel = kHostOpenFolderFile - kFolderOpenCallReturn;
        // Puts back the unpatched operand, so a case without the filter does not inherit the patch
        // from an earlier case's InstallFolderFilter.
        sim.Mem().Seed32(kFilterCall + 1, rel);
        for (const Reg& r : c.registry) ASSERT_TRUE(RegisterArchive(r.path, r.priority));
        if (c.filter) InstallFolderFilter(0);
        // Starts each case from the opposite outcome, so a check that leaves UploadAllowed
        // untouched fails.
        UploadAllowed = c.allowed ? 0 : 1;
        CheckSimArchive();
        EXPECT_EQ(UploadAllowed, c.allowed ? 1 : 0);
    }
}

TEST_F(CheckSimArchiveTest, DigestMustMatchTheExpectedText) {
    ASSERT_TRUE(RegisterArchive("tess_sim.tre", 3));
    InstallFolderFilter(0);
    const std::string right(ExpectedSimDigest());

    std::string upper = right;
    // The capitalised copy must still pass, so the comparison ignores letter case.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    struct Case {
        const char* what;
        std::string expected;
        bool allowed;
    };
    std::string wrong = right;
    // Changes only the last of the 32 hex digits, and always to a different digit.
    wrong[31] = wrong[31] == '0' ? '1' : '0';
    const Case cases[] = {
        {"the right digest", right, true},
        {"the right digest in capitals", upper, true},
        {"one digit off", wrong, false},
        {"the unmasked digest", Md5Of(""), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetExpectedSimDigest(c.expected);
        CheckSimArchive();
        EXPECT_EQ(UploadAllowed, c.allowed ? 1 : 0);
    }
}

// Without a test's own text the check expects the build's setting.
TEST_F(CheckSimArchiveTest, BuiltInDigestIsTheBuildSetting) {
    SetExpectedSimDigest("");
    EXPECT_EQ(ExpectedSimDigest(), TESS_BUILT_SIM_DIGEST);
}

TEST_F(CheckSimArchiveTest, ChangedOrMissingArchiveFails) {
    ASSERT_TRUE(RegisterArchive("tess_sim.tre", 3));
    InstallFolderFilter(0);
    // The untouched archive passes first, so the failures below come only from the change and the
    // removal.
    CheckSimArchive();
    ASSERT_EQ(UploadAllowed, 1);

    // One byte of member data changed after registration: the directory still reads.
    std::string bytes = folder.ReadFile("tess_sim.tre");
    // Flipping the lowest bit of the final byte alters the data but keeps the archive readable, so
    // only the digest comparison can catch it.
    bytes.back() ^= 0x01;
    folder.WriteFile("tess_sim.tre", bytes);
    CheckSimArchive();
    EXPECT_EQ(UploadAllowed, 0);

    std::filesystem::remove(folder.Path() / "tess_sim.tre");
    ::testing::internal::CaptureStdout();
    // With the file gone, the digest cannot be taken. The check prints the open error and bars
    // uploads.
    CheckSimArchive();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(UploadAllowed, 0);
    EXPECT_NE(out.find("Error: FileName='tess_sim.tre' -- "), std::string::npos);
}

TEST_F(CheckSimArchiveTest, StartupRunsTheCheckAfterReadingTess1) {
    struct Case {
        const char* what;
        const char* tess1;
        bool allowed;
    };
    const Case cases[] = {
        {"filter installed, simulator last",
         "all other.tre 1\nall tess_sim.tre 4\ninstall no_folders 0\nend\n", true},
        {"no no_folders line", "all other.tre 1\nall tess_sim.tre 4\nend\n", false},
        {"simulator archive tied", "all other.tre 4\nall tess_sim.tre 4\ninstall no_folders 0\nend\n", false},
    };
    // The width the attach work left (a width of 0 would match the word "install").
    sim.Mem().Seed32(host::HostScreenWidth, 640);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetArchiveRegistry();
        const uint32_t rel = kHostOpenFolderFile - kFolderOpenCallReturn;
        // Restores the unpatched call operand for each case, as in RegistryFilterAndDigestDecide.
        sim.Mem().Seed32(kFilterCall + 1, rel);
        folder.WriteFile("tess_1.cfg", c.tess1);
        UploadAllowed = c.allowed ? 0 : 1;
        // RunStartup reads tess_1.cfg from the test folder and then runs the check itself, so no
        // explicit CheckSimArchive call is needed.
        RunStartup();
        EXPECT_EQ(UploadAllowed, c.allowed ? 1 : 0);
    }
}

}  // namespace
}  // namespace tess
