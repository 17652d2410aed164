/*
 * Tests the launcher's option files: the word and item splitters that read them, the formatters
 * that build the bytes of the record "ts_options.cfg" and of the plug-in file "tess_ogl.cfg", the
 * read-back that turns those bytes into dialog settings, and the writer that puts both on disk.
 * Pure text functions are checked against case tables. The fixture tests give each test, or each
 * case, its own ScratchFolder and read and write the files there. The last suite runs the shared
 * table of option_file_cases.h through WriteOptionFiles and ReadBackFromFiles, so both directions
 * are held to the same bytes.
 */
#include "option_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "display_modes.h"
#include "option_file_cases.h"
#include "scratch_folder.h"
#include "tess/game_files.h"

namespace launcher {
namespace {

using testing::ScratchFolder;

// Binary mode keeps the "\r\n" line ends and high bytes exactly as written; a file that can't be
// opened yields no characters and so gives an empty string.
std::string ReadBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The names of temporary files (".tmp") left in a folder.
std::vector<std::string> TemporaryFilesIn(const std::filesystem::path& folder) {
    std::vector<std::string> left;
    // Only the folder's own entries are listed. An empty result shows the writer left no ".tmp"
    // file behind, whether it succeeded or failed.
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().extension() == ".tmp") left.push_back(e.path().filename().string());
    return left;
}

// Binary mode writes "\r\n" and high bytes unchanged, and the stream is closed when it leaves
// scope, so the bytes are on disk before the code under test reads them.
void WriteBytes(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

// Joins the suite and test names into one folder name; a '/' from a parameterised name is replaced
// so the name stays a single path component.
std::string CurrentTestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    return name;
}

// Words are split on blanks, tabs and a single '/', and everything from the first "//" on is
// dropped. So "1280x1024" is both first and last word, "x // a // b" gives "x" twice, and an empty
// or all-comment line gives "".
TEST(LauncherWordFunctions, FirstAndLastWordOfLines) {
    struct Case {
        const char* text;
        const char* first;
        const char* last;
    };
    const Case cases[] = {
        {"width 800", "width", "800"},
        {"fullscreen \"TRUE\"", "fullscreen", "\"TRUE\""},
        {"1024 x 768", "1024", "768"},
        {"height 600 // any remark", "height", "600"},
        {"a/b", "a", "b"},
        {"// all comment", "", ""},
        {"", "", ""},
        {"1280x1024", "1280x1024", "1280x1024"},
        {"\t  key\tvalue  ", "key", "value"},
        {"x // a // b", "x", "x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FirstWord(c.text), c.first) << c.text;
        EXPECT_EQ(LastWord(c.text), c.last) << c.text;
    }
}

// Commas and line breaks separate items, "\r\n" counting as one break and a final break adding
// nothing. A quoted item keeps its commas, loses its quotes and whatever follows the closing quote
// up to the next separator. Leading blanks go, a blank line gives an empty item, and an unclosed
// quote runs to the end.
TEST(LauncherDelimitedInput, ItemsOfBothFiles) {
    struct Case {
        std::string text;
        std::vector<std::string> items;
    };
    const Case cases[] = {
        {"5,640,0,10000,275,0,1,\"Ace\xB0Pilot\"\r\n",
         {"5", "640", "0", "10000", "275", "0", "1", "Ace\xB0Pilot"}},
        {"width 800\r\nfullscreen \"TRUE\"\r\n", {"width 800", "fullscreen \"TRUE\""}},
        {"  \"a,b\"junk,c\n\nd", {"a,b", "c", "", "d"}},
        {"\"open", {"open"}},
        {"1,\"\"\r\n", {"1", ""}},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadDelimitedItems(c.text), c.items) << c.text;
}

// Repeated sizes are dropped, keeping the order in which each size was first reported; an empty
// mode list gives no texts.
TEST(LauncherDisplayModeList, EachSizeOnceInFirstReportedOrder) {
    const std::vector<DisplayMode> modes = {{640, 480}, {640, 480},   {800, 600},
                                            {640, 480}, {1280, 1024}, {800, 600}};
    EXPECT_EQ(DistinctModeTexts(modes), (std::vector<std::string>{"640 x 480", "800 x 600", "1280 x 1024"}));
    EXPECT_TRUE(DistinctModeTexts({}).empty());
}

// Builds on the defaults the expected bytes below show: OpenGL (record field 5), upscaled menus,
// full screen and the star box.
OptionSettings Upscaled1280() {
    OptionSettings s;
    s.xRes = "1280";
    s.yRes = "1024";
    s.maxAnisotropy = "4";
    s.fsaa = "0";
    s.capshipPosition = 3;
    s.asteroidPosition = 5;
    s.sendScores = true;
    s.userName = "Ace Pilot";
    return s;
}

// The record fields, as the cases show: renderer (5 OpenGL, 4 DirectX 32-bit, 2 DirectX 16-bit),
// menu size (640 for upscaled OpenGL, otherwise the fixed size), fighter distance, capship value,
// asteroid value, movie fix, scores, then the encoded name. The asteroid value is 50 + 45 ×
// position, e.g. 50 + 45 × 5 = 275, and is 50 when asteroids are off.
TEST(LauncherWriter, BytesOfBothFiles) {
    struct Case {
        const char* what;
        OptionSettings settings;
        std::string extension;
        std::string plugin;
    };
    OptionSettings d3d;
    d3d.renderer = Renderer::DirectX;
    d3d.zBuffer = ZBuffer::Depth32;
    d3d.fixedSize = FixedSize::S1024;
    d3d.extendFighterDistance = true;
    d3d.capshipPosition = 6;
    d3d.asteroidPosition = 10;
    d3d.fixMovieSkipping = true;

    // Without upscaled menus the plug-in file takes its size from the fixed size, 800 x 600, not
    // from the 1280 boxes, and writes scaleBackground "FALSE"; asteroids off write 50 whatever the
    // position is.
    OptionSettings fixed800 = Upscaled1280();
    fixed800.upscaledMenus = false;
    fixed800.fixedSize = FixedSize::S800;
    fixed800.windowed = true;
    fixed800.starBox = false;
    fixed800.userName.clear();
    fixed800.asteroidEnabled = false;

    const Case cases[] = {
        {"upscaled", Upscaled1280(), "5,640,0,10000,275,0,1,\"Ace\xB0Pilot\"\r\n",
         "width 1280\r\nheight 1024\r\nfullscreen \"TRUE\"\r\nfastScaling \"FALSE\"\r\nscaleBackground "
         "\"TRUE\"\r\n"
         "maxAnisotropy 4\r\nFSAASamples 0\r\nstarbox \"TRUE\"\r\ntreFileName \"TESS_OGL.tre\"\r\n"},
        {"fixed 800", fixed800, "5,800,0,10000,50,0,1,\"\"\r\n",
         "width 800\r\nheight 600\r\nfullscreen \"FALSE\"\r\nfastScaling \"FALSE\"\r\nscaleBackground "
         "\"FALSE\"\r\n"
         "maxAnisotropy 4\r\nFSAASamples 0\r\nstarbox \"FALSE\"\r\ntreFileName \"TESS_OGL.tre\"\r\n"},
        {"direct3d", d3d, "4,1024,1,100000,500,1,0,\"\"\r\n", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatExtensionOptions(c.settings), c.extension) << c.what;
        // An empty expected text marks the DirectX case, whose plug-in file is never written, so
        // its plug-in bytes aren't compared.
        if (!c.plugin.empty()) {
            EXPECT_EQ(FormatPluginSettings(c.settings), c.plugin) << c.what;
        }
    }
}

// Only plain digits with a value from 1 to 32767 are written, with blanks and leading zeros
// trimmed. Signs, fractions, inner blanks, letters, zero and larger values are refused, and an
// empty box takes the start value instead.
TEST(LauncherWriter, SizeBoxesAreWrittenAsNumbersOrRefused) {
    struct Case {
        const char* text;
        const char* written;  // null: refused
    };
    const Case cases[] = {
        {"1280", "1280"},         {" 1280 ", "1280"}, {"01280", "1280"},  {"", nullptr},  // "" -> start value
        {"1280x1024", nullptr},   {"abc", nullptr},   {"-5", nullptr},    {"0", nullptr},
        {"12abc", nullptr},       {"1 2", nullptr},   {"32767", "32767"}, {"32768", nullptr},
        {"99999999999", nullptr}, {"1.5", nullptr},   {"+800", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const bool empty = std::string(c.text).empty();
        // For the width box the start value is kPluginStartWidth, which the empty case expects to
        // be written as "1024".
        const std::optional<std::string> width = PluginSizeText(c.text, kPluginStartWidth);
        if (empty) {
            EXPECT_EQ(width, "1024");
        } else if (c.written) {
            EXPECT_EQ(width, c.written);
        } else {
            EXPECT_EQ(width, std::nullopt);
        }
        // An empty box is not refused, because it falls back to the start value.
        const bool refused = !empty && !c.written;
        for (bool inHeight : {false, true}) {
            OptionSettings s;
            (inHeight ? s.yRes : s.xRes) = c.text;
            // UnwritableSizeBox names the refused box, "width" or "height", or gives null when the
            // sizes can be written.
            EXPECT_EQ(UnwritableSizeBox(s) != nullptr, refused);
            if (refused) {
                EXPECT_STREQ(UnwritableSizeBox(s), inHeight ? "height" : "width");
            }
            // Only the upscaled OpenGL choice writes the boxes; the others never refuse.
            s.upscaledMenus = false;
            EXPECT_EQ(UnwritableSizeBox(s), nullptr);
            s.upscaledMenus = true;
            s.renderer = Renderer::DirectX;
            EXPECT_EQ(UnwritableSizeBox(s), nullptr);
        }
    }
}

TEST(LauncherWriter, EmptyBoxesAndListsWithoutASelectionGetThePluginsStartValues) {
    // Any list text that isn't exactly one of its items, including "08" and "16 " with its
    // trailing blank, is written as the plug-in's start value, just as empty size boxes are.
    for (const char* bad : {"", "3", "08", "16 "}) {
        OptionSettings e;
        e.xRes = e.yRes = "";
        e.maxAnisotropy = bad;
        e.fsaa = bad;
        const std::string table = FormatPluginSettings(e);
        EXPECT_NE(table.find("width 1024\r\nheight 768\r\n"), std::string::npos) << bad;
        EXPECT_NE(table.find("maxAnisotropy 4\r\n"), std::string::npos) << bad;
        EXPECT_NE(table.find("FSAASamples 0\r\n"), std::string::npos) << bad;
    }
    // Positions outside the sliders are clamped on writing. Capship 99 writes the top value
    // 100000, and asteroid -4 writes 50, the value of position 0.
    OptionSettings wild;
    wild.capshipPosition = 99;
    wild.asteroidPosition = -4;
    EXPECT_EQ(FormatExtensionOptions(wild), "5,640,0,100000,50,0,0,\"\"\r\n");
}

// The name is turned from UTF-8 into one code-page byte per character. Each space becomes the mark
// byte shown, quotes and control characters are dropped, a character the code page lacks and each
// broken byte become '?', and the result is cut to kMaxUserNameBytes. Decoding reverses the marks
// and the code page, but dropped characters and '?' stay lost.
TEST(LauncherUserName, WindowsCodePageWithSpaceMarks) {
    struct Case {
        std::string typed;
        std::string written;
        std::string readBack;
    };
    const Case cases[] = {
        {"Ace Pilot", "Ace\xB0Pilot", "Ace Pilot"},
        {" two  blanks ",
         "\xB0two\xB0\xB0"
         "blanks\xB0",
         " two  blanks "},
        {"Zo\xC3\xAB \xE2\x82\xAC", "Zo\xEB\xB0\x80", "Zo\xC3\xAB \xE2\x82\xAC"},
        {"say \"hi\"", "say\xB0hi", "say hi"},
        {"tab\there\r\n", "tabhere", "tabhere"},
        {"\xE6\x97\xA5\xE6\x9C\xAC", "??", "??"},
        {"bad\xFF\xC3", "bad??", "bad??"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeUserName(c.typed), c.written) << c.typed;
        EXPECT_EQ(DecodeUserName(c.written), c.readBack) << c.typed;
    }
    EXPECT_EQ(EncodeUserName(std::string(400, 'n')).size(), kMaxUserNameBytes);
    // A byte the code page leaves undefined, such as 0x81, passes through as the same code point,
    // while the others, such as 0x9F, map through the code page.
    EXPECT_EQ(Cp1252ToUtf8("\x81\x9F\xFF"), "\xC2\x81\xC5\xB8\xC3\xBF");
}

// Keys match in any letter case but values don't: only an exact "\"TRUE\"" counts as true, so an
// unquoted TRUE reads as windowed and a lowercase "true" turns the star box off. List values are
// read as numbers and chosen only where the number is an item, and every line rebuilds the mode
// text from the size boxes.
TEST(LauncherReadBack, PluginSettingsLines) {
    struct Case {
        const char* what;
        std::string text;
        void (*check)(const OptionSettings&);
    };
    const Case cases[] = {
        {"capitalised keys, unquoted TRUE, 08 and 02",
         "WIDTH 1280\r\nHeight 1024\r\nFULLSCREEN TRUE\r\nSCALEBACKGROUND \"TRUE\"\r\nMAXANISOTROPY 08\r\n"
         "FSAASAMPLES 02\r\nSTARBOX \"true\"\r\n",
         [](const OptionSettings& s) {
             EXPECT_EQ(s.xRes, "1280");
             EXPECT_EQ(s.yRes, "1024");
             EXPECT_TRUE(s.windowed);
             EXPECT_TRUE(s.upscaledMenus);
             // "08" is read as the number 8, which is an anisotropy item, so it is shown without
             // the zero.
             EXPECT_EQ(s.maxAnisotropy, "8");
             EXPECT_EQ(s.fsaa, "2") << "\"02\" is no item: the selection stays";
             EXPECT_FALSE(s.starBox);
             EXPECT_EQ(s.modeText, "1280 x 1024");
         }},
        {"as the launcher writes it",
         "width 800 // fixed\r\nheight 600\r\nfullscreen \"TRUE\"\r\nscaleBackground "
         "\"FALSE\"\r\nmaxAnisotropy 16\r\n"
         "FSAASamples 4\r\nstarbox \"TRUE\"\r\ntreFileName \"TESS_OGL.tre\"\r\n",
         [](const OptionSettings& s) {
             EXPECT_EQ(s.xRes, "800");
             EXPECT_FALSE(s.windowed);
             EXPECT_FALSE(s.upscaledMenus);
             EXPECT_EQ(s.maxAnisotropy, "16");
             EXPECT_EQ(s.fsaa, "4");
             EXPECT_TRUE(s.starBox);
         }},
        {"values that are no items leave the lists alone",
         "maxAnisotropy 4.5\r\nmaxAnisotropy -2\r\nFSAASamples 8\r\n",
         [](const OptionSettings& s) {
             // 4.5, -2 and an FSAA value of 8 aren't items, so both lists keep their starting "2".
             EXPECT_EQ(s.maxAnisotropy, "2");
             EXPECT_EQ(s.fsaa, "2");
         }},
        {"a value that is no number reads as 0", "maxAnisotropy x\r\n",
         [](const OptionSettings& s) { EXPECT_EQ(s.maxAnisotropy, "0"); }},
        {"comment lines and other keys change nothing but the mode text",
         "// nothing\r\n\r\nfastScaling \"TRUE\"\r\n",
         [](const OptionSettings& s) {
             // The comment, the blank line and fastScaling set nothing, yet the lines still
             // rebuild the mode text from the default boxes "640" and "480".
             EXPECT_EQ(s.xRes, "640");
             EXPECT_EQ(s.modeText, "640 x 480");
             EXPECT_TRUE(s.upscaledMenus);
         }},
        {"an empty file has no item, so not even the mode text changes", "",
         [](const OptionSettings& s) { EXPECT_EQ(s.modeText, "as shown"); }},
        {"sizes after other keys still give the mode text",
         "starbox \"TRUE\"\nwidth 1600\nheight 1200\nfsaasamples 4",
         [](const OptionSettings& s) {
             // The mode text follows the boxes as they stand after the last line, so sizes that
             // come after other keys still reach it; bare "\n" breaks and a missing final break
             // are read too.
             EXPECT_EQ(s.modeText, "1600 x 1200");
             EXPECT_EQ(s.fsaa, "4");
             EXPECT_TRUE(s.starBox);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OptionSettings s;
        // These starting selections and the "as shown" mode text reveal which lines changed the
        // lists and the mode text.
        s.maxAnisotropy = "2";
        s.fsaa = "2";
        s.modeText = "as shown";
        ApplyPluginSettingsText(c.text, s);
        c.check(s);
    }
}

// A field that is no number, or not one of its known values, leaves its control alone. A "1" in
// the third field checks fighter distance but a "0" doesn't uncheck it, while the movie and scores
// flags take 1 as checked and any other number as unchecked. An asteroid value maps to (v - 50) /
// 45 rounded, kept only inside the slider: 72 gives 0.49, so 0, while 600 and 27 fall outside and
// keep 3.
TEST(LauncherReadBack, ExtensionOptionsRecord) {
    struct Case {
        const char* text;
        int asteroidPosition;
        int capshipPosition;
        Renderer renderer;
        ZBuffer zBuffer;
        FixedSize fixed;
        bool fighter, movie, scores;
        const char* name;
    };
    // The starting state: slider positions 3 and 4, DirectX 32-bit at 800, every box checked.
    const Case cases[] = {
        {"5,640,0,10000,275,0,1,\"Ace\xB0Pilot\"\r\n", 5, 3, Renderer::OpenGL, ZBuffer::Depth32,
         FixedSize::S640, true, false, true, "Ace Pilot"},
        {"2,1024,1,2500,600,1,0,\"\"", 3, 0, Renderer::DirectX, ZBuffer::Depth16, FixedSize::S1024, true,
         true, false, ""},
        {"4,800,0,100000,72,2,7,\"x\"", 0, 6, Renderer::DirectX, ZBuffer::Depth32, FixedSize::S800, true,
         false, false, "x"},
        {"9,1280,1,1234,27,x,1,\"\"", 3, 4, Renderer::DirectX, ZBuffer::Depth32, FixedSize::S800, true, true,
         true, ""},
        {"5,abc", 3, 4, Renderer::OpenGL, ZBuffer::Depth32, FixedSize::S800, true, true, true, "start"},
        {"", 3, 4, Renderer::DirectX, ZBuffer::Depth32, FixedSize::S800, true, true, true, "start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        OptionSettings s;
        s.renderer = Renderer::DirectX;
        s.zBuffer = ZBuffer::Depth32;
        s.fixedSize = FixedSize::S800;
        s.extendFighterDistance = s.fixMovieSkipping = s.sendScores = true;
        s.asteroidPosition = 3;
        s.capshipPosition = 4;
        s.userName = "start";
        ApplyExtensionOptionsText(c.text, s);
        EXPECT_EQ(s.asteroidPosition, c.asteroidPosition);
        EXPECT_EQ(s.capshipPosition, c.capshipPosition);
        EXPECT_EQ(s.renderer, c.renderer);
        EXPECT_EQ(s.zBuffer, c.zBuffer);
        EXPECT_EQ(s.fixedSize, c.fixed);
        EXPECT_EQ(s.extendFighterDistance, c.fighter);
        EXPECT_EQ(s.fixMovieSkipping, c.movie);
        EXPECT_EQ(s.sendScores, c.scores);
        EXPECT_EQ(s.userName, c.name);
    }
}

// One sign, digits on either side of the point and an exponent are accepted, with surrounding
// blanks. An empty item, trailing text, a decimal comma, inf, nan, hex and a value beyond double
// range such as 1e400 give nullopt.
TEST(LauncherReadBack, NumberItemsWithFractionsAndExponents) {
    struct Case {
        const char* item;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"1", 1},
        {"1.0", 1},
        {"25000.0", 25000},
        {" 2.5e4 ", 25000},
        {"-1", -1},
        {"+5", 5},
        {".5", 0.5},
        {"1.", 1},
        {"1E3", 1000},
        {"", std::nullopt},
        {"x", std::nullopt},
        {"1,0", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"0x10", std::nullopt},
        {"1e400", std::nullopt},
        {"12abc", std::nullopt},
        {"-", std::nullopt},
        {"--1", std::nullopt},
        {"+-1", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseNumberItem(c.item), c.value) << c.item;

    // Every field written with a decimal point counts as its number.
    OptionSettings s;
    // Each field with ".0" reads like its whole number: 4.0 gives DirectX 32-bit, 25000.0 capship
    // position 4, and 275.0 asteroid position (275 - 50) / 45 = 5.
    ApplyExtensionOptionsText("4.0,1024.0,1.0,25000.0,275.0,1.0,1.0,\"Ace\xB0Pilot\"\r\n", s);
    EXPECT_EQ(s.renderer, Renderer::DirectX);
    EXPECT_EQ(s.zBuffer, ZBuffer::Depth32);
    EXPECT_EQ(s.fixedSize, FixedSize::S1024);
    EXPECT_TRUE(s.extendFighterDistance);
    EXPECT_EQ(s.capshipPosition, 4);
    EXPECT_EQ(s.asteroidPosition, 5);
    EXPECT_TRUE(s.fixMovieSkipping);
    EXPECT_TRUE(s.sendScores);
    // A number that is no known value changes nothing, or unchecks the two flags.
    OptionSettings t;
    t.fixMovieSkipping = t.sendScores = true;
    // 5.5, 800.5 and 25000.5 match no value, so the defaults OpenGL, 640 and capship 0 stay; 1.5
    // doesn't check fighter distance, and 0.5 and 1.5 uncheck the two flags.
    ApplyExtensionOptionsText("5.5,800.5,1.5,25000.5,2.6e2,0.5,1.5,\"\"", t);
    EXPECT_EQ(t.renderer, Renderer::OpenGL);
    EXPECT_EQ(t.fixedSize, FixedSize::S640);
    EXPECT_FALSE(t.extendFighterDistance);
    EXPECT_EQ(t.capshipPosition, 0);
    EXPECT_EQ(t.asteroidPosition, 5) << "(260 - 50) / 45 = 4.67 rounds to 5";
    EXPECT_FALSE(t.fixMovieSkipping);
    EXPECT_FALSE(t.sendScores);
    OptionSettings cancel;
    // The Cancel path accepts the same decimal forms for its three fields.
    RestoreSavedOptionsText("4.0,800.0,1.0", cancel);
    EXPECT_EQ(cancel.zBuffer, ZBuffer::Depth32);
    EXPECT_EQ(cancel.fixedSize, FixedSize::S800);
    EXPECT_TRUE(cancel.extendFighterDistance);
}

// Only the first three fields are used. 4 gives 32-bit and 2 gives 16-bit, while 5 (OpenGL) leaves
// the depth; 1280 is no fixed size and leaves it. The fighter box is only ever checked, as "0"
// after a checked box and "1" on the default state show.
TEST(LauncherReadBack, CancelRestoresOnlyDepthSizeAndFighterDistance) {
    struct Case {
        const char* text;
        ZBuffer zBuffer;
        FixedSize fixed;
        bool fighter;
    };
    // The user's state before Cancel: 16-bit, 1024, fighter distance on.
    const Case cases[] = {
        {"4,800,0,25000,95,1,1,\"a\"\r\n", ZBuffer::Depth32, FixedSize::S800, true},
        {"5,640,1\r\n", ZBuffer::Depth16, FixedSize::S640, true},
        {"2,1280,0", ZBuffer::Depth16, FixedSize::S1024, true},
        {"4,800", ZBuffer::Depth16, FixedSize::S1024, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        OptionSettings s;
        s.renderer = Renderer::DirectX;
        s.fixedSize = FixedSize::S1024;
        s.extendFighterDistance = true;
        s.capshipPosition = 2;
        OptionSettings before = s;
        RestoreSavedOptionsText(c.text, s);
        EXPECT_EQ(s.zBuffer, c.zBuffer);
        EXPECT_EQ(s.fixedSize, c.fixed);
        EXPECT_EQ(s.extendFighterDistance, c.fighter);
        // Putting the two expected changes back lets the whole-struct comparison prove nothing
        // else moved, since the fighter box starts checked and stays so in every case.
        s.zBuffer = before.zBuffer;
        s.fixedSize = before.fixedSize;
        EXPECT_EQ(s, before) << "only the three fields may change";
    }
    OptionSettings off;
    RestoreSavedOptionsText("2,640,1", off);
    EXPECT_TRUE(off.extendFighterDistance);
}

class LauncherOptionFilesOnDisk : public ::testing::Test {
  protected:
    // Each test in this fixture gets a scratch folder named after itself.
    ScratchFolder folder_{CurrentTestName()};
};

// Without "tess_ogl.cfg" (or where it leaves a key out) the plug-in's controls keep the
// dialog's initial states: full screen, the star box, no list selection, no mode text.
TEST_F(LauncherOptionFilesOnDisk, PluginControlsKeepTheirInitialStatesWhereTheFileIsSilent) {
    struct Case {
        const char* what;
        const char* pluginFile;  // null: none
        const char* modeText;    // after the load's panel refresh, also both size boxes' words
        const char* maxAnisotropy;
        const char* fsaa;
        const char* firstOk;  // what OK then writes into "tess_ogl.cfg"
    };
    const Case cases[] = {
        {"no plug-in file", nullptr, "", "", "", testing::kFreshDialogPluginFile},
        {"sizes and one list only", "width 1600\r\nheight 900\r\nmaxAnisotropy 8\r\n", "1600 x 900", "8", "",
         "width 1600\r\nheight 900\r\nfullscreen \"TRUE\"\r\nfastScaling \"FALSE\"\r\nscaleBackground "
         "\"TRUE\"\r\nmaxAnisotropy 8\r\nFSAASamples 0\r\nstarbox \"TRUE\"\r\ntreFileName "
         "\"TESS_OGL.tre\"\r\n"},
        // Every line sets the mode text from the size boxes, which still hold their start texts.
        {"a comment only", "// nothing set\r\n", "640 x 480", "", "",
         "width 640\r\nheight 480\r\nfullscreen \"TRUE\"\r\nfastScaling \"FALSE\"\r\nscaleBackground "
         "\"TRUE\"\r\nmaxAnisotropy 4\r\nFSAASamples 0\r\nstarbox \"TRUE\"\r\ntreFileName "
         "\"TESS_OGL.tre\"\r\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own folder, named from the test and a counter, so a plug-in file
        // written by an earlier case can't be read by a later one.
        ScratchFolder caseFolder(CurrentTestName() + std::to_string(n++));
        if (c.pluginFile) WriteBytes("tess_ogl.cfg", c.pluginFile);
        const OptionSettings shown = testing::ReadBackFromFiles();
        EXPECT_FALSE(shown.windowed);
        EXPECT_TRUE(shown.starBox);
        EXPECT_TRUE(shown.upscaledMenus);
        EXPECT_EQ(shown.modeText, c.modeText);
        // After the load's panel refresh the size boxes hold the first and last words of the mode
        // text, or "" when it is empty.
        EXPECT_EQ(shown.xRes, FirstWord(c.modeText));
        EXPECT_EQ(shown.yRes, LastWord(c.modeText));
        EXPECT_EQ(shown.maxAnisotropy, c.maxAnisotropy);
        EXPECT_EQ(shown.fsaa, c.fsaa);
        if (!c.pluginFile) {
            EXPECT_EQ(shown, testing::FreshDialog());
        }
        ASSERT_TRUE(WriteOptionFiles(shown));
        // No case writes a record file, so OK writes the fresh dialog's record in every case.
        EXPECT_EQ(ReadBytes("ts_options.cfg"), testing::kFreshDialogRecord);
        EXPECT_EQ(ReadBytes("tess_ogl.cfg"), c.firstOk);
    }
}

TEST_F(LauncherOptionFilesOnDisk, WriteThenReadGivesTheSameSettings) {
    OptionSettings written = Upscaled1280();
    written.windowed = true;
    written.starBox = false;
    written.fsaa = "2";
    written.extendFighterDistance = true;
    written.fixMovieSkipping = true;
    ASSERT_TRUE(WriteOptionFiles(written));
    // A successful write leaves no ".tmp" file in the folder.
    EXPECT_EQ(TemporaryFilesIn(folder_.Path()), std::vector<std::string>{});

    OptionSettings read;
    ReadOptionFiles(read);
    // The mode text is the one field the read builds rather than finds, from the written sizes
    // 1280 and 1024.
    written.modeText = "1280 x 1024";
    EXPECT_EQ(read, written);
}

// DirectX writes only the record: the plug-in file keeps its bytes, and a record already present
// under other letter case is replaced at that name and cut to the new length, with no lower-case
// file beside it.
TEST_F(LauncherOptionFilesOnDisk, DirectXLeavesThePluginFileAndReplacesTheRecordWhateverItsCase) {
    WriteBytes(folder_.Path() / "tess_ogl.cfg", "width 1600\r\n");
    WriteBytes(folder_.Path() / "TS_OPTIONS.CFG", "old and long record that must go away\r\n");
    OptionSettings s;
    s.renderer = Renderer::DirectX;
    s.zBuffer = ZBuffer::Depth32;
    s.fixedSize = FixedSize::S1024;
    ASSERT_TRUE(WriteOptionFiles(s));
    EXPECT_EQ(ReadBytes(folder_.Path() / "tess_ogl.cfg"), "width 1600\r\n");
    EXPECT_EQ(ReadBytes(folder_.Path() / "TS_OPTIONS.CFG"), "4,1024,0,2500,50,0,0,\"\"\r\n");
    EXPECT_FALSE(std::filesystem::exists(folder_.Path() / "ts_options.cfg"));
}

TEST_F(LauncherOptionFilesOnDisk, AFailedWriteIsReportedAndKeepsTheOldFile) {
    WriteBytes(folder_.Path() / "ts_options.cfg", "2,640,0,2500,50,0,0,\"\"\r\n");
    // A folder where the plug-in file goes makes the first write fail, so the record is never
    // attempted and both saved flags stay false.
    std::filesystem::create_directory(folder_.Path() / "tess_ogl.cfg");
    const WriteOutcome outcome = WriteOptionFiles(OptionSettings{});
    EXPECT_FALSE(outcome);
    EXPECT_EQ(outcome.failedFile, "tess_ogl.cfg");
    EXPECT_FALSE(outcome.extensionSaved || outcome.pluginSaved);
    EXPECT_TRUE(std::filesystem::is_directory(folder_.Path() / "tess_ogl.cfg"));
    EXPECT_EQ(TemporaryFilesIn(folder_.Path()), std::vector<std::string>{});
    EXPECT_EQ(ReadBytes(folder_.Path() / "ts_options.cfg"), "2,640,0,2500,50,0,0,\"\"\r\n");
}

// Both files change or neither does: the writes that fail, and what is on disk afterwards.
TEST_F(LauncherOptionFilesOnDisk, BothFilesChangeOrNeitherDoes) {
    const std::string oldRecord = "2,640,0,2500,50,0,0,\"\"\r\n";
    const std::string oldPlugin = "width 1600\r\n";
    const OptionSettings s = Upscaled1280();
    const std::string newRecord = FormatExtensionOptions(s);
    const std::string newPlugin = FormatPluginSettings(s);
    struct Case {
        const char* what;
        bool pluginBefore;
        // The writer's calls, as the cases show: 1 writes the plug-in file, 2 the record, 3 puts
        // the old plug-in file back after the record fails. With no plug-in file before, a failed
        // record removes the new plug-in file instead; if putting back fails too, pluginSaved
        // reports the new plug-in file left in place.
        const char* failingCalls;  // digits: the calls of the writer (from 1) that fail
        const char* failedFile;
        bool extensionSaved, pluginSaved;
        bool recordIsNew, pluginIsNew;
        bool pluginRemains;
    };
    const Case cases[] = {
        {"all written", true, "", "", true, true, true, true, true},
        {"all written, no plug-in file before", false, "", "", true, true, true, true, true},
        {"the plug-in's file fails", true, "1", "tess_ogl.cfg", false, false, false, false, true},
        {"record fails, old plug-in file back", true, "2", "ts_options.cfg", false, false, false, false,
         true},
        {"record fails, new plug-in file gone", false, "2", "ts_options.cfg", false, false, false, false,
         false},
        {"record and putting back fail", true, "23", "ts_options.cfg", false, true, false, true, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder caseFolder(CurrentTestName() + std::to_string(n++));
        WriteBytes("ts_options.cfg", oldRecord);
        if (c.pluginBefore) WriteBytes("tess_ogl.cfg", oldPlugin);
        int call = 0;
        const WriteOutcome outcome = WriteOptionFiles(s, [&](std::string_view name, std::string_view bytes) {
            ++call;
            // The call number becomes one digit, so failures can be chosen for calls 1 to 9.
            if (std::string_view(c.failingCalls).find(static_cast<char>('0' + call)) !=
                std::string_view::npos)
                return false;
            // Calls that aren't failed go to the replacing game-file write, so the disk changes as
            // it does in normal use.
            return WriteGameFileReplacing(name, bytes);
        });
        EXPECT_EQ(static_cast<bool>(outcome), std::string(c.failedFile).empty());
        EXPECT_EQ(outcome.failedFile, c.failedFile);
        EXPECT_EQ(outcome.extensionSaved, c.extensionSaved);
        EXPECT_EQ(outcome.pluginSaved, c.pluginSaved);
        EXPECT_EQ(ReadBytes("ts_options.cfg"), c.recordIsNew ? newRecord : oldRecord);
        EXPECT_EQ(std::filesystem::exists("tess_ogl.cfg"), c.pluginRemains);
        if (c.pluginRemains) {
            EXPECT_EQ(ReadBytes("tess_ogl.cfg"), c.pluginIsNew ? newPlugin : oldPlugin);
        }
    }
}

// With neither file present, both loading and Cancel leave every field as it was.
TEST_F(LauncherOptionFilesOnDisk, MissingFilesChangeNothing) {
    OptionSettings s = Upscaled1280();
    const OptionSettings before = s;
    ReadOptionFiles(s);
    RestoreSavedOptions(s);
    EXPECT_EQ(s, before);
}

// Folders in place of the files throw nothing and change nothing, including the mode text.
TEST_F(LauncherOptionFilesOnDisk, FoldersInPlaceOfTheFilesChangeNothing) {
    std::filesystem::create_directory(folder_.Path() / "tess_ogl.cfg");
    std::filesystem::create_directory(folder_.Path() / "ts_options.cfg");
    OptionSettings s = Upscaled1280();
    const OptionSettings before = s;
    EXPECT_NO_THROW(ReadOptionFiles(s));
    EXPECT_NO_THROW(RestoreSavedOptions(s));
    EXPECT_EQ(s, before);
}

}  // namespace
}  // namespace launcher

namespace launcher {
namespace {

TEST(LauncherOptionFileTable, TheWriterGivesEachRowsBytesAndReadsThemBack) {
    for (const testing::OptionFileCase& c : testing::OptionFileCases()) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder(CurrentTestName());
        // Each row must format to its record, write exactly those bytes, create the plug-in file
        // only for OpenGL rows, and load back to the same record.
        EXPECT_EQ(FormatExtensionOptions(c.choices), c.extension);
        ASSERT_TRUE(WriteOptionFiles(c.choices));
        EXPECT_EQ(ReadBytes(folder.Path() / "ts_options.cfg"), c.extension);
        EXPECT_EQ(std::filesystem::exists(folder.Path() / "tess_ogl.cfg"), c.plugin != nullptr);
        if (c.plugin) {
            EXPECT_EQ(ReadBytes(folder.Path() / "tess_ogl.cfg"), c.plugin);
        }
        // What the dialog loads from them is what it had at OK, as far as the files hold it.
        const OptionSettings back = testing::ReadBackFromFiles();
        // For a DirectX row only the record is compared, since the plug-in's controls aren't
        // stored in any written file.
        EXPECT_EQ(FormatExtensionOptions(back), c.extension);
        if (c.plugin) {
            EXPECT_EQ(FormatPluginSettings(back), c.plugin);
            OptionSettings expected = c.choices;
            // The mode text is rebuilt by the load from the sizes, so it is taken from the loaded
            // settings before the whole struct is compared.
            expected.modeText = back.modeText;
            EXPECT_EQ(back, expected);
        }
    }
}

}  // namespace
}  // namespace launcher
