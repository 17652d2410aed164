#include "artwork.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace launcher::win32 {
namespace {

// A fixed sequence, so that the stars sit in the same places on every run.
class Lcg {
  public:
    explicit Lcg(uint32_t seed) : state_(seed) {}
    double Next() {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<double>(state_ >> 8) / static_cast<double>(1u << 24);
    }

  private:
    uint32_t state_;
};

constexpr double kPi = 3.14159265358979323846;

// Seven hexagons, one in the middle and six around it: the tessellated emblem.
void DrawEmblem(HDC dc, double cx, double cy, double radius, int lineWidth) {
    HPEN gold = CreatePen(PS_SOLID, lineWidth, RGB(232, 184, 76));
    HGDIOBJ oldPen = SelectObject(dc, gold);
    const double step = radius * std::sqrt(3.0);
    for (int i = 0; i < 7; ++i) {
        const double a = kPi / 3.0 * (i - 1);
        const double x = i == 0 ? cx : cx + step * std::cos(a);
        const double y = i == 0 ? cy : cy + step * std::sin(a);
        HBRUSH fill = CreateSolidBrush(i == 0 ? RGB(100, 190, 235) : RGB(50, 80, 150));
        HGDIOBJ oldBrush = SelectObject(dc, fill);
        POINT hex[6];
        for (int k = 0; k < 6; ++k) {
            const double b = kPi / 3.0 * k + kPi / 6.0;
            hex[k] = {static_cast<LONG>(std::lround(x + radius * 0.92 * std::cos(b))),
                      static_cast<LONG>(std::lround(y + radius * 0.92 * std::sin(b)))};
        }
        Polygon(dc, hex, 6);
        SelectObject(dc, oldBrush);
        DeleteObject(fill);
    }
    SelectObject(dc, oldPen);
    DeleteObject(gold);
}

// A 24-bit bitmap of the size, drawn by `draw` into a memory DC.
template <class Draw>
HBITMAP Painted(int width, int height, Draw draw) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    if (!bitmap || !dc) {
        if (dc) DeleteDC(dc);
        return bitmap;
    }
    HGDIOBJ old = SelectObject(dc, bitmap);
    draw(dc);
    SelectObject(dc, old);
    DeleteDC(dc);
    return bitmap;
}

void DrawTitle(HDC dc) {
    for (int y = 0; y < kTitleHeight; ++y) {
        const double t = static_cast<double>(y) / kTitleHeight;
        HBRUSH row = CreateSolidBrush(RGB(static_cast<int>(6 + 22 * t), static_cast<int>(8 + 4 * t),
                                          static_cast<int>(24 + 20 * t)));
        RECT line{0, y, kTitleWidth, y + 1};
        FillRect(dc, &line, row);
        DeleteObject(row);
    }
    Lcg rng(0x7e55a2a1u);
    for (int i = 0; i < 220; ++i) {
        const int x = static_cast<int>(rng.Next() * kTitleWidth);
        const int y = static_cast<int>(rng.Next() * kTitleHeight);
        const int bright = 110 + static_cast<int>(rng.Next() * 145);
        const bool big = rng.Next() >= 0.9;
        const COLORREF c = RGB(bright, bright, bright + 30 > 255 ? 255 : bright + 30);
        SetPixel(dc, x, y, c);
        if (big) {
            SetPixel(dc, x + 1, y, c);
            SetPixel(dc, x, y + 1, c);
            SetPixel(dc, x + 1, y + 1, c);
        }
    }
    // The planet low on the left, with its ring.
    HBRUSH body = CreateSolidBrush(RGB(150, 60, 60));
    HGDIOBJ oldBrush = SelectObject(dc, body);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    Ellipse(dc, 62 - 96, 238 - 96, 62 + 96, 238 + 96);
    HBRUSH lit = CreateSolidBrush(RGB(210, 120, 80));
    SelectObject(dc, lit);
    Ellipse(dc, 62 - 50, 238 - 80, 62 + 70, 238 + 10);
    SelectObject(dc, oldBrush);
    DeleteObject(lit);
    DeleteObject(body);
    HPEN ring = CreatePen(PS_SOLID, 3, RGB(240, 200, 150));
    SelectObject(dc, ring);
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    Ellipse(dc, 62 - 150, 238 - 26, 62 + 150, 238 + 26);
    SelectObject(dc, oldPen);
    DeleteObject(ring);

    DrawEmblem(dc, kTitleWidth / 2.0, 78, 22, 2);

    SetBkMode(dc, TRANSPARENT);
    struct Line {
        const char* text;
        int pixels;
        int top;
        COLORREF colour;
    };
    const Line lines[] = {{"V E X M O O R", 15, 150, RGB(190, 210, 255)}, {"TESSARAL", 44, 172, RGB(255, 210, 110)}};
    for (const Line& l : lines) {
        HFONT font = CreateFontA(-l.pixels, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                 OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                                 DEFAULT_PITCH | FF_SWISS, "Trebuchet MS");
        HGDIOBJ oldFont = SelectObject(dc, font);
        SetTextColor(dc, l.colour);
        RECT box{0, l.top, kTitleWidth, l.top + l.pixels + 12};
        DrawTextA(dc, l.text, -1, &box, DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc, oldFont);
        DeleteObject(font);
    }
    HPEN rule = CreatePen(PS_SOLID, 1, RGB(232, 184, 76));
    oldPen = SelectObject(dc, rule);
    MoveToEx(dc, 60, 232, nullptr);
    LineTo(dc, kTitleWidth - 60, 232);
    SelectObject(dc, oldPen);
    DeleteObject(rule);
}

HICON MakeIcon() {
    constexpr int kSide = 32;
    HBITMAP colour = Painted(kSide, kSide, [](HDC dc) {
        HBRUSH back = CreateSolidBrush(RGB(8, 10, 28));
        RECT all{0, 0, kSide, kSide};
        FillRect(dc, &all, back);
        DeleteObject(back);
        DrawEmblem(dc, 16, 16, 5.4, 1);
    });
    // All opaque: the mask is zero everywhere.
    std::vector<uint8_t> maskBits(kSide * kSide / 8, 0);
    HBITMAP mask = CreateBitmap(kSide, kSide, 1, 1, maskBits.data());
    ICONINFO info{TRUE, 0, 0, mask, colour};
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(mask);
    DeleteObject(colour);
    return icon;
}

}  // namespace

HBITMAP TitleBitmap() {
    static HBITMAP title = Painted(kTitleWidth, kTitleHeight, DrawTitle);
    return title;
}

HICON LauncherIcon(bool) {
    // One 32 x 32 image; the system scales it for captions.
    static HICON icon = MakeIcon();
    return icon;
}

void SetLauncherIcon(HWND hwnd) {
    SendMessageA(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(LauncherIcon(false)));
    SendMessageA(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(LauncherIcon(true)));
}

}  // namespace launcher::win32
