/*
 * Draws the title picture and the icon with GDI into 24-bit DIB sections, using the geometry and
 * constants of title_art.h. Painted makes the bitmap and a memory DC and runs a drawing callback
 * on it; DrawTitle and the icon's callback both finish with the hexagon emblem drawn by
 * DrawEmblem. TitleBitmap and LauncherIcon keep their result in function statics, so each picture
 * is drawn once per process and the handle is shared by every caller. SetLauncherIcon gives a
 * window that one icon as both its big and its small icon.
 */
#include "artwork.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace launcher::win32 {
namespace {

// Rounds to the nearest whole pixel, with halves going away from zero, so 10.5 becomes 11.
LONG Rounded(double v) { return static_cast<LONG>(std::lround(v)); }

void DrawEmblem(HDC dc, ArtPoint centre, double radius, int lineWidth) {
    HPEN gold = CreatePen(PS_SOLID, lineWidth, RGB(232, 184, 76));
    HGDIOBJ oldPen = SelectObject(dc, gold);
    // Only the first cell from EmblemCells gets the light fill; every later cell gets the dark
    // one.
    bool middle = true;
    for (const EmblemCell& cell : EmblemCells(centre, radius)) {
        HBRUSH fill = CreateSolidBrush(middle ? RGB(100, 190, 235) : RGB(50, 80, 150));
        HGDIOBJ oldBrush = SelectObject(dc, fill);
        POINT hex[6];
        for (std::size_t k = 0; k < cell.corners.size(); ++k)
            hex[k] = {Rounded(cell.corners[k].x), Rounded(cell.corners[k].y)};
        Polygon(dc, hex, 6);
        // The brush is deselected before it is deleted, because an object still selected into a DC
        // must not be deleted.
        SelectObject(dc, oldBrush);
        DeleteObject(fill);
        middle = false;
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
    // A negative height makes the DIB top-down, so y grows downwards, as the drawing code expects.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(screen);
    // The screen DC is needed only as the reference for the DIB and the memory DC.
    ReleaseDC(nullptr, screen);
    // If either call failed, nothing is drawn: a null bitmap is returned as it is, and a bitmap
    // made without a DC comes back undrawn.
    if (!bitmap || !dc) {
        if (dc) DeleteDC(dc);
        return bitmap;
    }
    HGDIOBJ old = SelectObject(dc, bitmap);
    draw(dc);
    // The bitmap is deselected before the DC is deleted, so the caller gets a bitmap that no DC
    // holds.
    SelectObject(dc, old);
    DeleteDC(dc);
    return bitmap;
}

void DrawTitle(HDC dc) {
    for (int y = 0; y < kTitleHeight; ++y) {
        // This builds a vertical gradient one row at a time. Halfway down, t is 0.5 and the row is
        // RGB(6 + 11, 8 + 2, 24 + 10) = RGB(17, 10, 34).
        const double t = static_cast<double>(y) / kTitleHeight;
        HBRUSH row = CreateSolidBrush(RGB(static_cast<int>(6 + 22 * t), static_cast<int>(8 + 4 * t),
                                          static_cast<int>(24 + 20 * t)));
        RECT line{0, y, kTitleWidth, y + 1};
        FillRect(dc, &line, row);
        DeleteObject(row);
    }
    for (const TitleStar& star : TitleStars()) {
        const int x = static_cast<int>(star.x);
        const int y = static_cast<int>(star.y);
        const COLORREF c = RGB(star.grey, star.grey, star.blue);
        SetPixel(dc, x, y, c);
        // A big star is a 2 x 2 block of pixels, with its top-left corner at the star's point.
        if (star.big) {
            SetPixel(dc, x + 1, y, c);
            SetPixel(dc, x, y + 1, c);
            SetPixel(dc, x + 1, y + 1, c);
        }
    }
    // The planet low on the left, with its ring.
    HBRUSH body = CreateSolidBrush(RGB(150, 60, 60));
    HGDIOBJ oldBrush = SelectObject(dc, body);
    // The null pen leaves the planet's disks without an outline; the old pen is kept so it can be
    // restored after the ring.
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    // Ellipse takes a bounding box: this is a disk of radius 96 around (62, 238), and the part
    // left of x = 0 is clipped.
    Ellipse(dc, 62 - 96, 238 - 96, 62 + 96, 238 + 96);
    HBRUSH lit = CreateSolidBrush(RGB(210, 120, 80));
    SelectObject(dc, lit);
    Ellipse(dc, 62 - 50, 238 - 80, 62 + 70, 238 + 10);
    SelectObject(dc, oldBrush);
    DeleteObject(lit);
    DeleteObject(body);
    HPEN ring = CreatePen(PS_SOLID, 3, RGB(240, 200, 150));
    SelectObject(dc, ring);
    // With the null brush the ring is drawn as a 3-pixel outline only, 300 wide and 52 tall,
    // around the planet's centre.
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    Ellipse(dc, 62 - 150, 238 - 26, 62 + 150, 238 + 26);
    SelectObject(dc, oldPen);
    DeleteObject(ring);

    DrawEmblem(dc, kTitleEmblemCentre, kTitleEmblemRadius, 2);

    // The transparent mode keeps the text from painting background boxes over the gradient.
    SetBkMode(dc, TRANSPARENT);
    struct Line {
        const char* text;
        int pixels;
        int top;
        COLORREF colour;
    };
    const Line lines[] = {{"V E X M O O R", 15, 150, RGB(190, 210, 255)}, {"TESSARAL", 44, 172, RGB(255, 210, 110)}};
    for (const Line& l : lines) {
        // A negative height asks for a character height of that many pixels, here 15 and 44.
        HFONT font = CreateFontA(-l.pixels, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                 OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                                 DEFAULT_PITCH | FF_SWISS, "Trebuchet MS");
        HGDIOBJ oldFont = SelectObject(dc, font);
        SetTextColor(dc, l.colour);
        // Each line is centred across the full width, in a box 12 pixels taller than its font.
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
    HBITMAP colour = Painted(kIconSide, kIconSide, [](HDC dc) {
        HBRUSH back = CreateSolidBrush(RGB(8, 10, 28));
        RECT all{0, 0, kIconSide, kIconSide};
        FillRect(dc, &all, back);
        DeleteObject(back);
        DrawEmblem(dc, kIconEmblemCentre, kIconEmblemRadius, 1);
    });
    // All opaque: the mask is zero everywhere.
    std::vector<uint8_t> maskBits(kIconSide * kIconSide / 8, 0);
    HBITMAP mask = CreateBitmap(kIconSide, kIconSide, 1, 1, maskBits.data());
    // TRUE makes an icon rather than a cursor, so the two hotspot values are ignored.
    ICONINFO info{TRUE, 0, 0, mask, colour};
    HICON icon = CreateIconIndirect(&info);
    // CreateIconIndirect copies both bitmaps, so they are deleted here and only the icon is kept.
    DeleteObject(mask);
    DeleteObject(colour);
    return icon;
}

}  // namespace

HBITMAP TitleBitmap() {
    // The bitmap is made on the first call and the same handle is returned every time, so callers
    // must not delete it.
    static HBITMAP title = Painted(kTitleWidth, kTitleHeight, DrawTitle);
    return title;
}

// The size flag is not used: big and small both get the same handle.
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
