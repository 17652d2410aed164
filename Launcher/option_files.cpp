/*
 * Converts the launcher's OptionSettings to and from two game files: a one-line comma-separated
 * record, and the plug-in's table of key and value lines. User names are stored in Windows-1252.
 * Both readers split text with NextDelimitedItem, which ends an item at a comma or a line end. The
 * record is read by position and the table by each item's first and last word. Readers change only
 * the fields whose text they accept, and writers turn any unusable field into a valid or starting
 * value. WriteOptionFiles writes the plug-in file before the record and undoes it when the record
 * fails.
 */
#include "option_files.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>

#include "tess/game_files.h"
#include "tess/text_case.h"

namespace launcher {
namespace {

// Words are separated by spaces, tabs and slashes, so "width 1024" and "width/1024" both split
// into two words.
bool IsWordChar(char c) { return c != ' ' && c != '/' && c != '\t'; }

// The part of a line in front of its comment.
std::string_view BeforeComment(std::string_view text) {
    // The first "//" anywhere cuts the text, inside quotes too.
    std::size_t cut = text.find("//");
    return cut == std::string_view::npos ? text : text.substr(0, cut);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

std::string_view TrimBlanks(std::string_view t) {
    while (!t.empty() && IsBlank(t.front())) t.remove_prefix(1);
    while (!t.empty() && IsBlank(t.back())) t.remove_suffix(1);
    return t;
}

// The leading decimal number of a text written back in plain decimal ("08" -> "8",
// "abc" -> "0", "4.5" -> "4.5").
std::string LeadingNumberText(std::string_view v) {
    // Leading zeros of the whole part and trailing zeros of the fraction are dropped, and a bare
    // zero loses its sign. "-0.50" gives "-0.5", "+007" gives "7", "-0" gives "0" and "1e3" gives
    // "1".
    std::size_t i = 0;
    while (i < v.size() && IsBlank(v[i])) ++i;
    bool negative = false;
    if (i < v.size() && (v[i] == '-' || v[i] == '+')) negative = v[i++] == '-';
    std::string whole;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9') {
        if (!(whole.empty() && v[i] == '0')) whole.push_back(v[i]);
        ++i;
    }
    std::string fraction;
    if (i < v.size() && v[i] == '.') {
        ++i;
        while (i < v.size() && v[i] >= '0' && v[i] <= '9') fraction.push_back(v[i++]);
        while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    }
    if (whole.empty()) whole = "0";
    std::string out = whole;
    if (!fraction.empty()) out += "." + fraction;
    if (negative && out != "0") out.insert(out.begin(), '-');
    return out;
}

template <std::size_t N>
bool IsItem(const std::array<const char*, N>& items, std::string_view text) {
    // Exact, case-sensitive comparison with each item.
    return std::any_of(items.begin(), items.end(), [&](const char* item) { return text == item; });
}

// Exact comparison, so 800.5 or 1280 give nothing.
std::optional<FixedSize> FixedSizeOfWidth(double width) {
    if (width == 640) return FixedSize::S640;
    if (width == 800) return FixedSize::S800;
    if (width == 1024) return FixedSize::S1024;
    return std::nullopt;
}

// Windows-1252 bytes 0x80..0x9F; 0 marks the five unassigned bytes, which Windows maps
// to the C1 control of the same number.
constexpr std::array<char32_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char32_t Cp1252ToCodePoint(unsigned char b) {
    // Bytes outside 0x80 to 0x9F are their own code points. Within that range the table gives the
    // character, or the byte itself for an empty slot.
    if (b < 0x80 || b >= 0xA0) return b;
    char32_t cp = kCp1252High[b - 0x80];
    return cp ? cp : b;
}

// The byte for a code point, or nothing when the code page lacks it.
std::optional<unsigned char> CodePointToCp1252(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<unsigned char>(cp);
    for (std::size_t i = 0; i < kCp1252High.size(); ++i) {
        // An empty slot is matched as its own byte value, so every byte that Cp1252ToCodePoint
        // decodes encodes back to the same byte.
        char32_t mapped = kCp1252High[i] ? kCp1252High[i] : static_cast<char32_t>(0x80 + i);
        if (mapped == cp) return static_cast<unsigned char>(0x80 + i);
    }
    return std::nullopt;
}

constexpr char32_t kBadCodePoint = 0xFFFD;

// Decodes UTF-8; a malformed sequence yields kBadCodePoint for its first byte.
std::vector<char32_t> DecodeUtf8(std::string_view s) {
    std::vector<char32_t> out;
    out.reserve(s.size());  // at most one code point a byte
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        // The lead byte gives the count of continuation bytes: 0 for ASCII, 1 for 110xxxxx, 2 for
        // 1110xxxx and 3 for 11110xxx. A stray continuation byte or a byte above 0xF7 gives -1.
        int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size()) {
            out.push_back(kBadCodePoint);
            ++i;
            continue;
        }
        char32_t cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            unsigned char c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (c & 0x3F);
        }
        static constexpr char32_t kMinOf[] = {0, 0x80, 0x800, 0x10000};
        // Overlong forms (below kMinOf for their length), values above 0x10FFFF and surrogates are
        // rejected. Only the lead byte is consumed, so each continuation byte after it also
        // becomes kBadCodePoint. For example, byte 0xC3 followed by '(' decodes to U+FFFD and '('.
        if (!ok || cp < kMinOf[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(kBadCodePoint);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

// At most three bytes are written, which covers code points below 0x10000. In this file its only
// caller is Cp1252ToUtf8, which passes what Cp1252ToCodePoint returns.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

void ShowPluginStartValues(OptionSettings& s) {
    // The mode text is the width, " x " and the height, as ModeText builds it.
    s.xRes = std::to_string(kPluginStartWidth);
    s.yRes = std::to_string(kPluginStartHeight);
    s.modeText = ModeText(kPluginStartWidth, kPluginStartHeight);
    s.maxAnisotropy = kPluginStartAnisotropy;
    s.fsaa = kPluginStartFsaa;
}

std::optional<double> ParseNumberItem(std::string_view item) {
    item = TrimBlanks(item);
    // from_chars takes no plus sign, so one is removed here, and "+-" is refused.
    if (!item.empty() && item.front() == '+') {
        item.remove_prefix(1);
        if (!item.empty() && item.front() == '-') return std::nullopt;
    }
    // Digits must start it (after a sign), so "inf", "nan" and hexadecimal are no numbers.
    std::size_t first = !item.empty() && item.front() == '-' ? 1 : 0;
    // A point may come before the first digit, so ".5" and "-.5" pass.
    if (first < item.size() && item[first] == '.') ++first;
    if (first >= item.size() || item[first] < '0' || item[first] > '9') return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), value);
    // The whole item must be consumed and the value finite. " 4 " gives 4, "4x" gives nothing,
    // "1e3" gives 1000, and an exponent too large for a double gives nothing.
    if (ec != std::errc() || end != item.data() + item.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<std::string> PluginSizeText(std::string_view text, int startValue) {
    std::string_view t = TrimBlanks(text);
    // Blank text stands for the start value. Otherwise only digits are accepted, and the value
    // must be 1 to kMaxWindowSide, which also rejects anything that overflows an int. The text
    // comes back in plain decimal: "0800" gives "800", while "0" and "-5" give nothing.
    if (t.empty()) return std::to_string(startValue);
    if (!std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    int value = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (ec != std::errc() || end != t.data() + t.size() || value < 1 || value > kMaxWindowSide)
        return std::nullopt;
    return std::to_string(value);
}

const char* UnwritableSizeBox(const OptionSettings& s) {
    // Sizes are written from the boxes only in OpenGL mode with upscaled menus, so only then can
    // they block saving. The width is checked first.
    if (s.renderer != Renderer::OpenGL || !s.upscaledMenus) return nullptr;
    if (!PluginSizeText(s.xRes, kPluginStartWidth)) return "width";
    if (!PluginSizeText(s.yRes, kPluginStartHeight)) return "height";
    return nullptr;
}

namespace {

std::string_view FirstWordOf(std::string_view text) {
    std::string_view t = BeforeComment(text);
    std::size_t start = 0;
    while (start < t.size() && !IsWordChar(t[start])) ++start;
    std::size_t end = start;
    while (end < t.size() && IsWordChar(t[end])) ++end;
    return t.substr(start, end - start);
}

std::string_view LastWordOf(std::string_view text) {
    // For an item such as fullscreen "TRUE" // note, the last word is "TRUE" with its quotes, and
    // the plug-in reader compares that whole word.
    std::string_view t = BeforeComment(text);
    std::size_t end = t.size();
    while (end > 0 && !IsWordChar(t[end - 1])) --end;
    std::size_t start = end;
    while (start > 0 && IsWordChar(t[start - 1])) --start;
    return t.substr(start, end - start);
}

// The item that starts at `pos`, as a view into the text; `pos` moves past its delimiter.
// False at the end of the text. Every item is a run of the text, so none is copied.
bool NextDelimitedItem(std::string_view text, std::size_t& pos, std::string_view& item) {
    const std::size_t n = text.size();
    // At or past the end there is no item. A delimiter as the last byte therefore yields no empty
    // item after it, while ",," inside the text does yield one.
    if (pos >= n) return false;
    while (pos < n && IsBlank(text[pos])) ++pos;
    if (pos < n && text[pos] == '"') {
        std::size_t close = text.find('"', pos + 1);
        // An unclosed quote takes the rest of the text, line ends included, as its item.
        if (close == std::string_view::npos) close = n;
        item = text.substr(pos + 1, close - pos - 1);
        pos = std::min(n, close + 1);
        // Whatever follows the closing quote up to the delimiter is dropped.
        while (pos < n && text[pos] != ',' && !IsLineEnd(text[pos])) ++pos;
    } else {
        std::size_t start = pos;
        while (pos < n && text[pos] != ',' && !IsLineEnd(text[pos])) ++pos;
        item = TrimBlanks(text.substr(start, pos - start));
    }
    if (pos < n) {
        // CR LF counts as one delimiter, and so does a lone CR, a lone LF or a comma.
        if (text[pos] == '\r') {
            ++pos;
            if (pos < n && text[pos] == '\n') ++pos;
        } else {
            ++pos;  // a comma or an LF
        }
    }
    return true;
}

// Up to N leading items of the text; the count of those found.
template <std::size_t N>
std::size_t LeadingItems(std::string_view text, std::array<std::string_view, N>& items) {
    std::size_t count = 0;
    std::size_t pos = 0;
    while (count < N && NextDelimitedItem(text, pos, items[count])) ++count;
    return count;
}

}  // namespace

std::string FirstWord(std::string_view text) { return std::string(FirstWordOf(text)); }

std::string LastWord(std::string_view text) { return std::string(LastWordOf(text)); }

std::vector<std::string> ReadDelimitedItems(std::string_view text) {
    std::vector<std::string> items;
    std::size_t pos = 0;
    std::string_view item;
    while (NextDelimitedItem(text, pos, item)) items.emplace_back(item);
    return items;
}

int FixedWidth(FixedSize size) {
    switch (size) {
        case FixedSize::S800:
            return 800;
        case FixedSize::S1024:
            return 1024;
        // Any value other than S800 and S1024 gives the 640 x 480 size.
        default:
            return 640;
    }
}

int FixedHeight(FixedSize size) {
    switch (size) {
        case FixedSize::S800:
            return 600;
        case FixedSize::S1024:
            return 768;
        default:
            return 480;
    }
}

std::string ModeText(int width, int height) { return std::to_string(width) + " x " + std::to_string(height); }

std::string Utf8ToCp1252(std::string_view utf8) {
    std::string out;
    // Malformed UTF-8 and characters the code page lacks both become '?'.
    for (char32_t cp : DecodeUtf8(utf8)) {
        std::optional<unsigned char> b = CodePointToCp1252(cp);
        out.push_back(b ? static_cast<char>(*b) : '?');
    }
    return out;
}

std::string Cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    for (char c : bytes) AppendUtf8(out, Cp1252ToCodePoint(static_cast<unsigned char>(c)));
    return out;
}

std::string EncodeUserName(std::string_view utf8) {
    std::string out;
    for (char32_t cp : DecodeUtf8(utf8)) {
        // Each code point adds at most one byte, and the limit is checked before each one, so the
        // result never exceeds kMaxUserNameBytes.
        if (out.size() >= kMaxUserNameBytes) break;
        if (cp == ' ') {
            // Spaces are written as kSpaceMark, which DecodeUserName turns back into spaces.
            out.push_back(kSpaceMark);
            continue;
        }
        // A quote would end the record's name early; control characters would split it.
        if (cp == '"' || cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) continue;
        std::optional<unsigned char> b = CodePointToCp1252(cp);
        out.push_back(b ? static_cast<char>(*b) : '?');
    }
    return out;
}

std::string DecodeUserName(std::string_view bytes) {
    std::string plain(bytes);
    std::replace(plain.begin(), plain.end(), kSpaceMark, ' ');
    return Cp1252ToUtf8(plain);
}

std::string FormatExtensionOptions(const OptionSettings& s) {
    // The renderer field is 2 for a 16-bit z-buffer and 4 otherwise under DirectX. Under OpenGL it
    // is 5 whatever the z-buffer.
    int rendererType = s.zBuffer == ZBuffer::Depth16 ? 2 : 4;
    if (s.renderer == Renderer::OpenGL) rendererType = 5;
    // OpenGL with upscaled menus always writes 640 here; the typed size then goes only to the
    // plug-in file.
    int screenWidth = (s.renderer == Renderer::OpenGL && s.upscaledMenus) ? 640 : FixedWidth(s.fixedSize);
    // The capship position is clamped into the table's range before indexing.
    int capship =
        kCapshipDistances[static_cast<std::size_t>(std::clamp(s.capshipPosition, 0, kCapshipPositions - 1))];
    // An enabled asteroid position p is written as p * 45 + 50, so position 2 gives 140. A
    // disabled one writes 50, the same as position 0.
    int asteroids =
        s.asteroidEnabled ? std::clamp(s.asteroidPosition, 0, kAsteroidPositions - 1) * 45 + 50 : 50;
    std::string line;
    for (int v : {rendererType, screenWidth, s.extendFighterDistance ? 1 : 0, capship, asteroids,
                  s.fixMovieSkipping ? 1 : 0, s.sendScores ? 1 : 0}) {
        char digits[16];
        // A 16-byte buffer holds any int in decimal. Every number, the last one too, is followed
        // by a comma, and then comes the quoted name and CR LF.
        line.append(digits, std::to_chars(digits, digits + sizeof digits, v).ptr).push_back(',');
    }
    line.append("\"").append(EncodeUserName(s.userName)).append("\"\r\n");
    return line;
}

std::string FormatPluginSettings(const OptionSettings& s) {
    auto flag = [](bool on) { return on ? std::string("\"TRUE\"") : std::string("\"FALSE\""); };
    const int fixedW = FixedWidth(s.fixedSize);
    const int fixedH = FixedHeight(s.fixedSize);
    // Without upscaled menus the fixed size is written and the boxes are ignored. With them, box
    // text that PluginSizeText refuses falls back to the start value.
    auto size = [&](const std::string& text, int start, int fixed) {
        if (!s.upscaledMenus) return std::to_string(fixed);
        return PluginSizeText(text, start).value_or(std::to_string(start));
    };
    std::string width = size(s.xRes, kPluginStartWidth, fixedW);
    std::string height = size(s.yRes, kPluginStartHeight, fixedH);
    // An anisotropy or sampling value that is not in its item list is written as the start value.
    std::string aniso = IsItem(kAnisotropyItems, s.maxAnisotropy) ? s.maxAnisotropy : kPluginStartAnisotropy;
    std::string fsaa = IsItem(kFsaaItems, s.fsaa) ? s.fsaa : kPluginStartFsaa;
    const std::pair<const char*, std::string> lines[] = {
        {"width", width},
        {"height", height},
        {"fullscreen", flag(!s.windowed)},
        {"fastScaling", flag(false)},
        {"scaleBackground", flag(s.upscaledMenus)},
        {"maxAnisotropy", aniso},
        {"FSAASamples", fsaa},
        {"starbox", flag(s.starBox)},
        {"treFileName", "\"TESS_OGL.tre\""},
    };
    std::string out;
    for (const auto& [key, value] : lines) out.append(key).append(" ").append(value).append("\r\n");
    return out;
}

bool WriteGameFileReplacing(std::string_view name, std::string_view bytes) {
    return tess::WriteGameFileAtomic(name, bytes);
}

WriteOutcome WriteOptionFiles(const OptionSettings& s, const GameFileWriter& write) {
    WriteOutcome out;
    const std::string record = FormatExtensionOptions(s);
    // Without OpenGL only the record is written.
    if (s.renderer != Renderer::OpenGL) {
        if (write(kExtensionOptionsFile, record))
            out.extensionSaved = true;
        else
            out.failedFile = kExtensionOptionsFile;
        return out;
    }
    // The plug-in's file goes first, so that its old bytes can be put back when the
    // record then fails; a file that cannot be kept aside is not replaced at all.
    const bool hadPluginFile = tess::GameFileExists(kPluginSettingsFile);
    std::optional<std::string> previous;
    if (hadPluginFile) previous = tess::ReadGameFile(kPluginSettingsFile, false);
    // If the old plug-in file exists but cannot be read, nothing is written at all.
    if ((hadPluginFile && !previous) || !write(kPluginSettingsFile, FormatPluginSettings(s))) {
        out.failedFile = kPluginSettingsFile;
        return out;
    }
    if (write(kExtensionOptionsFile, record)) {
        out.extensionSaved = out.pluginSaved = true;
        return out;
    }
    out.failedFile = kExtensionOptionsFile;
    std::error_code ec;
    // When the record fails, the plug-in file is set back to its old bytes, or removed if there
    // was none; the error_code form of remove does not throw. pluginSaved stays true only when
    // that undo fails, so the new plug-in file remains.
    const bool restored = previous ? write(kPluginSettingsFile, *previous)
                                   : std::filesystem::remove(tess::ResolveGameName(kPluginSettingsFile), ec);
    out.pluginSaved = !restored;
    return out;
}

void ApplyPluginSettingsText(std::string_view bytes, OptionSettings& s) {
    constexpr std::string_view quotedTrue = "\"TRUE\"";
    std::size_t pos = 0;
    std::string_view item;
    bool any = false;
    // Commas split items just as line ends do, so each item is a line or part of one. Its key is
    // its first word and its value its last.
    while (NextDelimitedItem(bytes, pos, item)) {
        any = true;
        const std::string_view key = FirstWordOf(item);
        const std::string_view value = LastWordOf(item);
        if (tess::EqualNoCase(key, "width")) {
            // The size texts are kept as read, converted to UTF-8; they are checked only when
            // written.
            s.xRes = Cp1252ToUtf8(value);
        } else if (tess::EqualNoCase(key, "height")) {
            s.yRes = Cp1252ToUtf8(value);
        } else if (tess::EqualNoCase(key, "fullscreen")) {
            // Only the exact value "TRUE", with its quotes, counts as on. Any other value,
            // unquoted TRUE included, means windowed, and the same test decides starbox and
            // scalebackground.
            s.windowed = value != quotedTrue;
        } else if (tess::EqualNoCase(key, "starbox")) {
            s.starBox = value == quotedTrue;
        } else if (tess::EqualNoCase(key, "scalebackground")) {
            s.upscaledMenus = value == quotedTrue;
        } else if (tess::EqualNoCase(key, "maxanisotropy")) {
            // Normalised before the lookup, so "08" and "8.0" both become "8".
            std::string number = LeadingNumberText(value);
            if (IsItem(kAnisotropyItems, number)) s.maxAnisotropy = number;
        } else if (tess::EqualNoCase(key, "fsaasamples")) {
            // The sampling value must match an item exactly, with no normalising.
            if (IsItem(kFsaaItems, value)) s.fsaa = value;
        }
    }
    // Every item sets the mode text from the sizes; the last one's is what stays.
    if (any) s.modeText = s.xRes + " x " + s.yRes;
}

void ApplyExtensionOptionsText(std::string_view bytes, OptionSettings& s) {
    // The items, by position, are: renderer, screen width, fighter distance, capship distance,
    // asteroids, movie fix, score sending and user name.
    std::array<std::string_view, 8> items;
    const std::size_t count = LeadingItems(bytes, items);
    auto number = [&](std::size_t i) -> std::optional<double> {
        return i < count ? ParseNumberItem(items[i]) : std::nullopt;
    };
    if (std::optional<double> r = number(0)) {
        // Values other than 2, 4 and 5 leave renderer and z-buffer alone; 5 keeps the z-buffer
        // already set.
        if (*r == 2) {
            s.zBuffer = ZBuffer::Depth16;
            s.renderer = Renderer::DirectX;
        } else if (*r == 4) {
            s.zBuffer = ZBuffer::Depth32;
            s.renderer = Renderer::DirectX;
        } else if (*r == 5) {
            s.renderer = Renderer::OpenGL;
        }
    }
    if (std::optional<double> w = number(1))
        if (std::optional<FixedSize> size = FixedSizeOfWidth(*w)) s.fixedSize = *size;
    // Only 1 turns the fighter distance on, and 0 leaves what was set before. The movie and score
    // flags below differ: any number other than 1 turns them off.
    if (std::optional<double> f = number(2); f && *f == 1) s.extendFighterDistance = true;
    if (std::optional<double> d = number(3)) {
        // The distance must equal a table entry exactly; that entry's index becomes the position.
        auto it = std::find(kCapshipDistances.begin(), kCapshipDistances.end(), *d);
        if (it != kCapshipDistances.end())
            s.capshipPosition = static_cast<int>(it - kCapshipDistances.begin());
    }
    if (std::optional<double> a = number(4)) {
        // Inverts the writer's p * 45 + 50 with rounding: 140 gives 2, 95 gives 1 and 50 gives 0.
        // Results outside 0 to kAsteroidPositions - 1 are ignored, and asteroidEnabled is never
        // touched.
        const double position = std::round((*a - 50.0) / 45.0);
        if (position >= 0 && position < kAsteroidPositions) s.asteroidPosition = static_cast<int>(position);
    }
    if (std::optional<double> m = number(5)) s.fixMovieSkipping = *m == 1;
    if (std::optional<double> u = number(6)) s.sendScores = *u == 1;
    // The quotes were already stripped by NextDelimitedItem. Without an eighth item the name is
    // left as it was.
    if (count > 7) s.userName = DecodeUserName(items[7]);
}

void ReadOptionFiles(OptionSettings& s) {
    // The two readers set disjoint fields, so the order of reading does not change the result.
    if (tess::GameFileExists(kPluginSettingsFile))
        if (std::optional<std::string> text = tess::ReadGameFile(kPluginSettingsFile, true))
            ApplyPluginSettingsText(*text, s);
    if (std::optional<std::string> text = tess::ReadGameFile(kExtensionOptionsFile, true))
        ApplyExtensionOptionsText(*text, s);
}

void RestoreSavedOptionsText(std::string_view bytes, OptionSettings& s) {
    std::array<std::string_view, 3> items;
    // With fewer than three items, nothing is changed.
    if (LeadingItems(bytes, items) < items.size()) return;
    // Only the z-buffer, fixed size and fighter distance are restored. The renderer stays as it
    // is, so a 5 here changes nothing.
    if (std::optional<double> r = ParseNumberItem(items[0])) {
        if (*r == 2) s.zBuffer = ZBuffer::Depth16;
        if (*r == 4) s.zBuffer = ZBuffer::Depth32;
    }
    if (std::optional<double> w = ParseNumberItem(items[1]))
        if (std::optional<FixedSize> size = FixedSizeOfWidth(*w)) s.fixedSize = *size;
    if (std::optional<double> f = ParseNumberItem(items[2]); f && *f == 1) s.extendFighterDistance = true;
}

void RestoreSavedOptions(OptionSettings& s) {
    // A record file that cannot be read changes nothing.
    if (std::optional<std::string> text = tess::ReadGameFile(kExtensionOptionsFile, true))
        RestoreSavedOptionsText(*text, s);
}

}  // namespace launcher
