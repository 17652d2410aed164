// A bare WGL program making the GL calls of the plug-in's pixel writes at the 1.5 zoom of a
// 1280x720 window (glPixelZoom(1.5, -1.5), glWindowPos2f, glDrawPixels of a 640x480
// picture), without the plug-in. It compares every window pixel with the picture pixel that
// GL's zoom rule gives it. Window pixels whose centre lies exactly on an edge between two
// zoomed pixels (every third row and column) get the other neighbour from Mesa's i386 build
// here: that is an expected failure, and the run fails once it passes, so that the frame
// test's bound for it can go. All other pixels must follow the rule.
#include <windows.h>
#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

int failures = 0;

void Report(const char* verdict, const char* what, int value) {
    std::printf("%s %s: %d\n", verdict, what, value);
    std::fflush(stdout);
}

constexpr int kWidth = 1280, kHeight = 720, kPictureWidth = 640, kPictureHeight = 480;
constexpr float kZoom = 1.5f, kLeft = 160.0f, kTop = 720.0f;

// Each picture pixel names its column and row.
uint32_t PictureTexel(int column, int row) {
    return static_cast<uint32_t>(column & 0xFF) | static_cast<uint32_t>(column >> 8 | (row & 0x3F) << 2) << 8 |
           static_cast<uint32_t>(row >> 6) << 16 | 0xFF000000u;
}

// GL's zoom rule: column n covers left + n z <= x < left + (n + 1) z; with the negative
// vertical zoom, row m covers top - (m + 1) z < y <= top - m z.
int RuleColumn(double centre) { return static_cast<int>(std::floor((centre - kLeft) / kZoom)); }
int RuleRow(double centre) { return static_cast<int>(std::ceil((kTop - centre) / kZoom)) - 1; }
bool OnEdge(double centre, double origin) { return std::fmod(std::fabs(centre - origin), kZoom) == 0.0; }

}  // namespace

int main() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "BareWgl";
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(0, "BareWgl", "bare wgl", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr,
                                  nullptr, wc.hInstance, nullptr);
    HDC dc = GetDC(window);
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.cColorBits = 32;
    pfd.cDepthBits = 32;
    SetPixelFormat(dc, ChoosePixelFormat(dc, &pfd), &pfd);
    HGLRC context = wglCreateContext(dc);
    const bool current = context && wglMakeCurrent(dc, context);
    using WindowPosFn = void(APIENTRY*)(GLfloat, GLfloat);
    const auto windowPos = reinterpret_cast<WindowPosFn>(reinterpret_cast<void*>(wglGetProcAddress("glWindowPos2f")));
    if (!current || !windowPos) {
        Report("FAIL", "a context with glWindowPos2f", 0);
        std::printf("1 failure(s)\n");
        std::fflush(stdout);
        TerminateProcess(GetCurrentProcess(), 1);
    }

    std::vector<uint32_t> picture(static_cast<size_t>(kPictureWidth) * kPictureHeight);
    for (int row = 0; row < kPictureHeight; ++row)
        for (int column = 0; column < kPictureWidth; ++column)
            picture[static_cast<size_t>(row) * kPictureWidth + column] = PictureTexel(column, row);
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glPixelZoom(kZoom, -kZoom);
    windowPos(kLeft, kTop);
    glDrawPixels(kPictureWidth, kPictureHeight, GL_RGBA, GL_UNSIGNED_BYTE, picture.data());
    std::vector<uint32_t> shown(static_cast<size_t>(kWidth) * kHeight);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, shown.data());

    int offEdge = 0, onEdge = 0, onEdgeCompared = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const double cx = x + 0.5, cy = y + 0.5;
            const int column = RuleColumn(cx), row = RuleRow(cy);
            if (column < 0 || column >= kPictureWidth || row < 0 || row >= kPictureHeight) continue;
            const bool edge = OnEdge(cx, kLeft) || OnEdge(cy, kTop);
            const bool same = (shown[static_cast<size_t>(y) * kWidth + x] | 0xFF000000u) == PictureTexel(column, row);
            if (edge) {
                ++onEdgeCompared;
                onEdge += same ? 0 : 1;
            } else {
                offEdge += same ? 0 : 1;
            }
        }
    if (offEdge != 0) ++failures;
    Report(offEdge == 0 ? "ok  " : "FAIL", "window pixels off the zoomed pixels' edges that break GL's zoom rule", offEdge);
    // Expected to fail: Mesa's rounding on edges.
    if (onEdge == 0) ++failures;
    Report(onEdge > 0 ? "xfail" : "FAIL (expected to fail, passes now)",
           "window pixels on the zoomed pixels' edges that break GL's zoom rule (of those compared)", onEdge);
    std::printf("(%d pixels on edges compared)\n", onEdgeCompared);
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(context);
    ReleaseDC(window, dc);
    DestroyWindow(window);
    std::printf("%d failure(s)\n", failures);
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(failures));
}
