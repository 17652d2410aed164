/*
 * Starts a private Xvfb server, reads its display number from a pipe given to -displayfd, then
 * starts openbox on it and polls xprop until the window manager shows itself; both waits share one
 * 20-second deadline. Run executes X tools through the shell with DISPLAY set to this server.
 * FindWindow and WaitForWindow parse xwininfo's text. Capture dumps the root window with xwd to a
 * temporary file and decodes it with ParseXwd into top-down RGB. The destructor stops the window
 * manager before the server.
 */
#include "x_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace tess::testing {

namespace {

constexpr int kStartSeconds = 20;

// SIGTERM first, then up to 200 polls 10 ms apart (about 2 s) for the exit; after that SIGKILL and
// a blocking wait so no zombie is left. The guard matters because -1 marks a process never
// started, and kill with -1 or 0 would signal many processes.
void StopProcess(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// Children send standard input, output and error to /dev/null so server and window manager chatter
// stays out of test output; if the open fails they keep the parent's streams.
void QuietOutput() {
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0) return;
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::close(null);
}

// Four bytes from at, most significant first: 00 00 01 40 gives 320. The caller must ensure at + 3
// is inside b.
uint32_t Big32(const std::string& b, std::size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 8 | static_cast<uint8_t>(b[at + 3]);
}

// Counts the mask's trailing zero bits so a masked channel can be moved down to bit 0: 0x00FF0000
// gives 16, and a zero mask gives 0.
int Shift(uint32_t mask) {
    int s = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++s;
    }
    return s;
}

// atoi skips the spaces after the key; an absent key gives 0.
int IntAfter(const std::string& text, const std::string& key) {
    const std::size_t at = text.find(key);
    return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + key.size());
}

}  // namespace

bool ParseXwd(const std::string& bytes, ScreenImage& out) {
    constexpr std::size_t kHeader = 100;  // 25 big-endian 32-bit fields
    constexpr std::size_t kColourEntry = 12;
    if (bytes.size() < kHeader) return false;
    const uint32_t headerSize = Big32(bytes, 0), version = Big32(bytes, 4), format = Big32(bytes, 8);
    const uint32_t width = Big32(bytes, 16), height = Big32(bytes, 20), byteOrder = Big32(bytes, 28);
    const uint32_t bitsPerPixel = Big32(bytes, 44), bytesPerLine = Big32(bytes, 48),
                   visualClass = Big32(bytes, 52);
    const uint32_t red = Big32(bytes, 56), green = Big32(bytes, 60), blue = Big32(bytes, 64);
    const uint32_t colours = Big32(bytes, 76);
    constexpr uint32_t kZPixmap = 2, kTrueColor = 4, kVersion = 7;
    if (version != kVersion || format != kZPixmap || visualClass != kTrueColor || bitsPerPixel != 32)
        return false;
    if (headerSize < kHeader || width == 0 || height == 0 || width > 16384 || height > 16384) return false;
    // Width is at most 16384 here, so width * 4 cannot overflow 32 bits.
    if (bytesPerLine < width * 4) return false;
    // Pixels start after the header and the 12-byte colour entries: a header size of 108 with 256
    // colours gives 108 + 3072 = 3180.
    const std::size_t pixels = headerSize + static_cast<std::size_t>(colours) * kColourEntry;
    if (colours > 65536 || bytes.size() < pixels + static_cast<std::size_t>(bytesPerLine) * height)
        return false;
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.rgb.assign(static_cast<std::size_t>(width) * height * 3, 0);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // Rows are addressed by bytesPerLine, which may exceed width * 4 when lines are
            // padded.
            const std::size_t at = pixels + static_cast<std::size_t>(y) * bytesPerLine + x * 4;
            uint32_t v = 0;
            for (int k = 0; k < 4; ++k) {
                const uint32_t b = static_cast<uint8_t>(bytes[at + static_cast<std::size_t>(k)]);
                // With byteOrder 0, the bytes 10 20 30 00 give 0x00302010.
                v |= byteOrder == 0 ? b << (8 * k) : b << (8 * (3 - k));  // 0: least significant byte first
            }
            uint8_t* p = &out.rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            // With a red mask of 0xFF0000, v 0x00302010 gives red 0x30; green and blue come out as
            // 0x20 and 0x10 the same way.
            p[0] = static_cast<uint8_t>((v & red) >> Shift(red));
            p[1] = static_cast<uint8_t>((v & green) >> Shift(green));
            p[2] = static_cast<uint8_t>((v & blue) >> Shift(blue));
        }
    return true;
}

XSession::XSession(int depth) {
    int pipeFds[2];
    // On failure server_ stays -1 and display_ stays empty, so Started() is false.
    if (::pipe(pipeFds) != 0) return;
    server_ = ::fork();
    if (server_ == 0) {
        ::close(pipeFds[0]);
        QuietOutput();
        const std::string fd = std::to_string(pipeFds[1]);
        const std::string screen = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x" + std::to_string(depth);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    // Xvfb writes its display number once it accepts connections.
    std::string number;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kStartSeconds);
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
        pollfd p{pipeFds[0], POLLIN, 0};
        // A 100 ms poll timeout lets the loop recheck the deadline; timeouts and poll errors both
        // just loop again.
        if (::poll(&p, 1, 100) <= 0) continue;
        char c[16];
        const ssize_t n = ::read(pipeFds[0], c, sizeof c);
        // Because the parent closed its write end, read returns 0 once Xvfb exits or its exec
        // fails.
        if (n <= 0) break;
        number.append(c, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    // No full line by the deadline: the server is stopped and display_ stays empty, so the fixture
    // skips its tests.
    if (number.find('\n') == std::string::npos) {
        StopProcess(server_);
        server_ = -1;
        return;
    }
    display_ = ":" + number.substr(0, number.find('\n'));

    windowManager_ = ::fork();
    if (windowManager_ == 0) {
        QuietOutput();
        ::setenv("DISPLAY", display_.c_str(), 1);
        ::execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Uses whatever remains of the same deadline. Window managers that follow EWMH set this root
    // property once running.
    while (std::chrono::steady_clock::now() < until) {
        if (Run("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos) {
            wmReady_ = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

XSession::~XSession() {
    StopProcess(windowManager_);
    StopProcess(server_);
}

std::string XSession::Run(const std::string& command) const {
    // Standard error is discarded and the exit status is never checked, so any failure shows up
    // only as empty or partial output.
    const std::string line = "DISPLAY=" + display_ + " " + command + " 2>/dev/null";
    FILE* p = ::popen(line.c_str(), "r");
    if (!p) return {};
    std::string out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
    return out;
}

WindowInfo XSession::FindWindow(const std::string& title) const {
    WindowInfo info;
    const std::string text = Run("xwininfo -name '" + title + "'");
    const std::size_t id = text.find("Window id: ");
    if (id == std::string::npos) return info;
    info.found = true;
    // 11 is the length of "Window id: "; the id follows it in hex, such as 0x1a00003.
    info.id = std::strtoul(text.c_str() + id + 11, nullptr, 16);
    info.x = IntAfter(text, "Absolute upper-left X:");
    info.y = IntAfter(text, "Absolute upper-left Y:");
    info.width = IntAfter(text, "Width:");
    info.height = IntAfter(text, "Height:");
    info.viewable = text.find("Map State: IsViewable") != std::string::npos;
    return info;
}

WindowInfo XSession::WaitForWindow(const std::string& title, std::chrono::milliseconds limit) const {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const WindowInfo info = FindWindow(title);
        // The deadline is checked only after a look, so even a zero limit gives one look.
        if ((info.found && info.viewable) || std::chrono::steady_clock::now() >= until) return info;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool XSession::Capture(ScreenImage& out) const {
    // The process id in the name keeps parallel test processes from sharing one file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("tess_screen_" + std::to_string(::getpid()) + ".xwd");
    Run("xwd -root -silent -out '" + file.string() + "'");
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    // When xwd fails, the bytes are empty and ParseXwd rejects them as shorter than the header.
    return ParseXwd(bytes, out);
}

}  // namespace tess::testing
