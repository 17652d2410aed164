// Screenshots: the 24-bit BMP written from the finished frame at the end of the frame.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver_harness.h"
#include "file_size_limit.h"
#include "screenshot.h"
#include "tess/game_files.h"

namespace tess::ogl::testing {
namespace {


// Reads a little-endian 32-bit value at `at`; each char goes through uint8_t first so bytes of
// 0x80 and above are not sign-extended. For example, bytes 36 00 00 00 give 54. It does not check
// bounds, so `at + 3` must lie inside `b`.
uint32_t U32(const std::string& b, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}
// Reads a little-endian 16-bit value at `at`; the bytes 0x42 0x4D ("BM") give 0x4D42.
uint32_t U16(const std::string& b, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8;
}

class ScreenshotFile : public DriverTest {
protected:
    // Writes the settings and an empty archive before the driver is made and started, then sets
    // the clear colour (slot 6) and begins a frame (slot 12), which clears the frame to that
    // colour.
    void Frame(int width, int height, uint32_t clear) {
        WriteSettings(LauncherSettings(width, height));
        WriteEmptyArchive("tess_ogl.tre");
        CreateAndInitialize();
        Slot(6, clear);
        Slot<bool>(12);
    }
    // Requests the named screenshot (slot 14), then ends the frame (slot 13), which writes it.
    // Returns the file's bytes, or an empty string when it cannot be read, so the size checks fail
    // instead of reading past the end.
    std::string Finish(const char* name = "shot.bmp") {
        Slot(14, name);
        Slot(13, 0u);
        return tess::ReadGameFile(name, false).value_or("");
    }
};

TEST_F(ScreenshotFile, ClearedFrameGivesHeadersAndBlueGreenRedBytes) {
    // 0xF800 is a 5-6-5 colour with only the red bits set. It expands to 0xF8 in red, and a BMP
    // stores blue, green, red, so every pixel should be 00 00 F8.
    Frame(64, 30, 0xF800);
    const std::string bmp = Finish();
    // 64 × 3 = 192 bytes is already a multiple of 4, so rows have no padding and the file is 54 +
    // 192 × 30 = 5814 bytes.
    const uint32_t rowSize = 64 * 3;
    ASSERT_EQ(bmp.size(), 54u + rowSize * 30);
    struct Field {
        size_t offset, size;
        uint32_t value;
    };
    // Headers in order: signature, file size, two reserved words, pixel offset 54, info size 40,
    // width, positive height (rows bottom-up), 1 plane, 24 bits, no compression, image size 0,
    // resolutions 1 and 1, no palette counts.
    for (const Field& f : {Field{0, 2, 0x4D42}, Field{2, 4, 54 + rowSize * 30}, Field{6, 2, 0}, Field{8, 2, 0},
                           Field{10, 4, 54}, Field{14, 4, 40}, Field{18, 4, 64}, Field{22, 4, 30}, Field{26, 2, 1},
                           Field{28, 2, 24}, Field{30, 4, 0}, Field{34, 4, 0}, Field{38, 4, 1}, Field{42, 4, 1},
                           Field{46, 4, 0}, Field{50, 4, 0}}) {
        EXPECT_EQ(f.size == 2 ? U16(bmp, f.offset) : U32(bmp, f.offset), f.value) << "offset " << f.offset;
    }
    for (size_t i = 54; i < bmp.size(); i += 3) {
        ASSERT_EQ(static_cast<uint8_t>(bmp[i]), 0x00) << i;
        ASSERT_EQ(static_cast<uint8_t>(bmp[i + 1]), 0x00) << i;
        ASSERT_EQ(static_cast<uint8_t>(bmp[i + 2]), 0xF8) << i;
    }
    // A written request is cleared, so the next frame's end writes nothing.
    EXPECT_FALSE(Ogl().screenshotName.has_value());
}

TEST_F(ScreenshotFile, RowsAreStoredBottomUp) {
    Frame(16, 12, 0xF800);  // red below
    FillRect(0, 0, 640, 240, Rgb{0, 0, 255});  // blue top half
    const std::string bmp = Finish();
    ASSERT_EQ(bmp.size(), 54u + 48 * 12);
    // Row 0 starts at 54, and row 11, the last, starts at 54 + 48 × 11 = 582.
    const auto firstRow = bmp.substr(54, 3), lastRow = bmp.substr(54 + 48 * 11, 3);
    EXPECT_EQ(firstRow, std::string("\x00\x00\xF8", 3)) << "the frame's bottom row comes first";
    EXPECT_EQ(lastRow, std::string("\xFF\x00\x00", 3)) << "the top row comes last";
}

// 1366 × 3 = 4098 bytes, rounded up to the next multiple of 4 gives 4100. The last pixel is bytes
// 4095 to 4097, and bytes 4098 and 4099 are zero padding. 0x001F is blue, so its 0xF8 comes first.
TEST_F(ScreenshotFile, Width1366GivesPaddedRowsOf4100Bytes) {
    Frame(1366, 4, 0x001F);
    const std::string bmp = Finish();
    ASSERT_EQ(bmp.size(), 54u + 4100 * 4);
    EXPECT_EQ(U32(bmp, 2), 54u + 4100 * 4);
    for (size_t row = 0; row < 4; ++row) {
        const size_t start = 54 + row * 4100;
        EXPECT_EQ(bmp.substr(start + 4095, 3), std::string("\xF8\x00\x00", 3)) << "last pixel of row " << row;
        EXPECT_EQ(bmp.substr(start + 4098, 2), std::string(2, '\0')) << "padding of row " << row;
    }
}

// A second request in the same frame replaces the first, and only that name is written.
TEST_F(ScreenshotFile, OnlyTheLastRequestOfAFrameIsWritten) {
    Frame(8, 8, 0);
    Slot(14, "first.bmp");
    Finish("second.bmp");
    EXPECT_FALSE(tess::GameFileExists("first.bmp"));
    EXPECT_TRUE(tess::GameFileExists("second.bmp"));
}

// The write into a missing folder fails. Ending a later frame after the folder exists still writes
// nothing, so a failed request is dropped, not retried.
TEST_F(ScreenshotFile, AnUncreatableFileDropsTheRequest) {
    Frame(8, 8, 0);
    Slot(14, "no_such_folder\\shot.bmp");
    Slot(13, 0u);
    EXPECT_FALSE(Ogl().screenshotName.has_value());
    std::filesystem::create_directory("no_such_folder");
    Slot<bool>(12);
    Slot(13, 0u);
    EXPECT_FALSE(tess::GameFileExists("no_such_folder\\shot.bmp")) << "the request did not survive";
}

// The names in the game folder.
std::vector<std::string> FolderNames() {
    // Sorted so that folder listings compare equal whatever order the directory iterator gives.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(".")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A disk that fills during the write leaves no part of a screenshot: neither a truncated
// file under the name nor a temporary one beside it; an earlier shot of that name stays.
TEST_F(ScreenshotFile, AFullDiskLeavesNoHalfWrittenFile) {
    // With 4096 bytes of room the 54-byte header fits and the rows are cut off; with 20 the header
    // itself is cut off.
    const struct {
        const char* what;
        rlim_t room;  // bytes a file may reach; the shot needs 54 + 192 x 30 = 5814
        bool earlierShot;
    } cases[] = {
        {"full in the rows", 4096, false},
        {"full in the header", 20, false},
        {"full, an earlier shot stays", 4096, true},
    };
    Frame(64, 30, 0xF800);
    // Taken after Frame, so the files set-up made are part of the expected listing.
    const std::vector<std::string> fixture = FolderNames();
    std::vector<std::string> withShot = fixture;
    withShot.push_back("full.bmp");
    std::sort(withShot.begin(), withShot.end());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without a shot, unless it plants a 7-byte "earlier" file under the
        // name.
        std::filesystem::remove("full.bmp");
        if (c.earlierShot) {
            std::ofstream("full.bmp", std::ios::binary) << "earlier";
        }
        {
            // The size limit holds only inside this block, so the checks and the next frame below
            // run without it.
            const tess::testing::FileSizeLimit full(c.room);
            Slot(14, "full.bmp");
            Slot(13, 0u);
        }
        EXPECT_FALSE(Ogl().screenshotName.has_value());
        EXPECT_EQ(FolderNames(), c.earlierShot ? withShot : fixture);
        if (c.earlierShot) {
            EXPECT_EQ(tess::ReadGameFile("full.bmp", false).value_or(""), "earlier");
        }
        // Slot 13 ended the frame, so each case begins a new one before its request.
        Slot<bool>(12);
    }
    // With room again the next shot is whole.
    Slot(14, "full.bmp");
    Slot(13, 0u);
    EXPECT_EQ(tess::ReadGameFile("full.bmp", false).value_or("").size(), 5814u);
    EXPECT_EQ(FolderNames(), withShot);
}

// Every name that the folder can hold gets its shot, up to the longest a folder entry may
// be; a name that ends in a separator names a folder and gets none, nor does the name
// without its separator.
TEST_F(ScreenshotFile, NamesAreTakenAsTheFileSystemTakesThem) {
    // The longest entry name this folder allows; it must exceed 20 so that `longest - 14` is a
    // usable length.
    const long longest = ::pathconf(".", _PC_NAME_MAX);
    ASSERT_GT(longest, 20);
    Frame(16, 8, 0xF800);
    const std::vector<std::string> fixture = FolderNames();
    const struct {
        std::string name;
        bool written;
    } cases[] = {
        {std::string(static_cast<std::size_t>(longest) - 14, 'a') + ".bmp", true},
        {std::string(static_cast<std::size_t>(longest) - 4, 'b') + ".bmp", true},
        {"trailing\\", false},
        {"trailing/", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.size());
        Slot(14, c.name.c_str());
        Slot(13, 0u);
        EXPECT_FALSE(Ogl().screenshotName.has_value());
        if (c.written) {
            EXPECT_EQ(tess::ReadGameFile(c.name, false).value_or("").size(), 54u + 48 * 8);
            std::filesystem::remove(c.name);
        }
        // After the removal the folder matches the fixture again, so nothing else was left. For
        // the names ending in a separator, this also shows that no file "trailing" was made.
        EXPECT_EQ(FolderNames(), fixture);
        Slot<bool>(12);
    }
}

// Calls WriteBmp directly. 16 pixel bytes are taken for 2×2 but 15 are refused, a negative width
// and a width of 0x7FFFFFFF are refused, and 0×0 gives a 54-byte file of headers alone.
TEST(BmpEncoding, RefusesSizesThatDoNotFit) {
    struct Case {
        int32_t w, h;
        size_t pixelBytes;
        bool written;
    };
    // The process id keeps concurrent runs from sharing one file.
    const std::string name =
        (std::filesystem::temp_directory_path() / ("tess_bmp_fit_" + std::to_string(::getpid()) + ".bmp")).string();
    for (const Case& c : {Case{2, 2, 16, true}, Case{2, 2, 15, false}, Case{-1, 2, 64, false},
                          Case{0x7FFFFFFF, 2, 0, false}, Case{0, 0, 0, true}}) {
        // Removed first, so the existence check reflects only this call.
        std::filesystem::remove(name);
        const std::vector<uint8_t> pixels(c.pixelBytes, 0x11);
        EXPECT_EQ(WriteBmp(pixels, name, c.w, c.h), c.written) << c.w << "x" << c.h;
        EXPECT_EQ(std::filesystem::exists(name), c.written) << c.w << "x" << c.h;
        if (c.written) {
            EXPECT_EQ(std::filesystem::file_size(name), 54 + BmpRowSize(c.w) * static_cast<uint64_t>(c.h));
        }
    }
    std::filesystem::remove(name);
}

}  // namespace
}  // namespace tess::ogl::testing
