// Test support for runs of the demo host: a copy of the demo game folder per test, the
// demo started in it as the launcher's Play would (with exactly the environment a test
// gives), and the plug-in's BMP screenshots read back.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tess::testing {

namespace fs = std::filesystem;

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << c.r << "," << c.g << "," << c.b << ")";
}

inline Rgb Expand565(uint16_t c) { return {(c >> 8) & 0xF8, (c >> 3) & 0xFC, (c << 3) & 0xFF}; }

// A 24-bit bottom-up BMP as the plug-in writes its screenshots.
struct Bmp {
    std::string bytes;
    int width = 0;
    int height = 0;
    std::size_t rowSize = 0;

    static uint32_t U32(const std::string& b, std::size_t at) {
        return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
               static_cast<uint8_t>(b[at + 2]) << 16 |
               static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
    }
    bool Load(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (bytes.size() < 54 || bytes.compare(0, 2, "BM") != 0) return false;
        width = static_cast<int>(U32(bytes, 18));
        height = static_cast<int>(U32(bytes, 22));
        if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return false;
        rowSize = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
        return U32(bytes, 10) == 54 && bytes.size() == 54 + rowSize * static_cast<std::size_t>(height);
    }
    // A pixel counted from the top-left corner.
    Rgb At(int x, int y) const {
        const std::size_t at =
            54 + rowSize * static_cast<std::size_t>(height - 1 - y) + static_cast<std::size_t>(x) * 3;
        return {static_cast<uint8_t>(bytes[at + 2]), static_cast<uint8_t>(bytes[at + 1]),
                static_cast<uint8_t>(bytes[at])};
    }
    // Pixels in the rectangle that differ from the colour by more than a little.
    int CountOther(int x0, int y0, int x1, int y1, Rgb c) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const Rgb p = At(x, y);
                if (std::abs(p.r - c.r) + std::abs(p.g - c.g) + std::abs(p.b - c.b) > 24) ++n;
            }
        return n;
    }
};

// This process's environment without the named variables, plus the extra ones.
inline std::vector<std::string> EnvironmentWithout(const std::vector<std::string>& names,
                                                   const std::vector<std::string>& extra = {}) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry = *e;
        bool dropped = false;
        for (const std::string& n : names) dropped = dropped || entry.rfind(n + "=", 0) == 0;
        if (!dropped) env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// Only what the sanitizers of the test build read: nothing that configures the program.
inline std::vector<std::string> SanitizerEnvironment() {
    std::vector<std::string> env;
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* v = std::getenv(name)) env.push_back(std::string(name) + "=" + v);
    return env;
}

// The demo host (tessaral.exe) running in a game folder, its output going to a file there.
class DemoProcess {
  public:
    // With a file-size limit the demo sees a disk that is full past that size: writes
    // beyond it fail (SIGXFSZ ignored).
    DemoProcess(const fs::path& folder, const std::vector<std::string>& env, rlim_t fileSizeLimit = RLIM_INFINITY)
        : output_(folder / "demo_output.txt") {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::chdir(folder.c_str());
            if (fileSizeLimit != RLIM_INFINITY) {
                ::signal(SIGXFSZ, SIG_IGN);  // stays ignored across exec
                rlimit limit{};
                ::getrlimit(RLIMIT_FSIZE, &limit);
                limit.rlim_cur = fileSizeLimit;
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            const int fd = ::open(output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                ::dup2(fd, 1);
                ::dup2(fd, 2);
            }
            std::vector<char*> envp;
            for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
            envp.push_back(nullptr);
            const std::string program = (folder / "tessaral.exe").string();
#ifdef TESS_TEST_EMULATOR
            // A 32-bit demo host cannot be exec'd by this kernel: it runs under the emulator.
            std::vector<std::string> words;
            std::istringstream emulator(TESS_TEST_EMULATOR);
            for (std::string w; emulator >> w;) words.push_back(w);
            words.push_back(program);
            std::vector<char*> argv;
            for (std::string& w : words) argv.push_back(w.data());
            argv.push_back(nullptr);
            ::execvpe(argv[0], argv.data(), envp.data());
#else
            char* argv[] = {const_cast<char*>("tessaral.exe"), nullptr};
            ::execve(program.c_str(), argv, envp.data());
#endif
            ::_exit(127);
        }
    }
    ~DemoProcess() {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    DemoProcess(const DemoProcess&) = delete;
    DemoProcess& operator=(const DemoProcess&) = delete;

    pid_t Pid() const { return pid_; }

    std::string Output() const {
        std::ifstream in(output_);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Waits (bounded) until a line of the output begins with the prefix.
    bool WaitForLine(const std::string& prefix, std::chrono::seconds limit) const {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            if (("\n" + Output()).find("\n" + prefix) != std::string::npos) return true;
            if (Ended()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // The exit status, 128 + the signal for a signal, -1 when it did not end in time (it is
    // then killed).
    int Wait(std::chrono::seconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!Ended()) {
            if (std::chrono::steady_clock::now() > until) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
                ended_ = true;
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
    }

  private:
    bool Ended() const {
        if (!ended_ && pid_ > 0 && ::waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
        return ended_ || pid_ <= 0;
    }

    fs::path output_;
    pid_t pid_ = -1;
    mutable bool ended_ = false;
    mutable int status_ = 0;
};

#ifdef TESS_GAME_FOLDER
// Each test in its own copy of the demo game folder as the build made it: no option
// files, and nothing an earlier run left.
class GameFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_ = fs::current_path();
        folder_ =
            fs::temp_directory_path() / ("tess_demo_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::copy(TESS_GAME_FOLDER, folder_, fs::copy_options::recursive);
        for (const char* made : {"ts_options.cfg", "tess_ogl.cfg", "demo_values.txt", "demo_output.txt", "debug.txt"})
            fs::remove(folder_ / made);
        for (const auto& e : fs::directory_iterator(folder_))
            if (e.path().filename().string().rfind("shot_", 0) == 0) fs::remove(e.path());
        fs::current_path(folder_);
    }
    void TearDown() override {
        fs::current_path(previous_);
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }

    std::map<std::string, std::string> Values() const {
        std::map<std::string, std::string> v;
        std::ifstream in(folder_ / "demo_values.txt");
        for (std::string line; std::getline(in, line);) {
            const auto eq = line.find('=');
            if (eq != std::string::npos) v[line.substr(0, eq)] = line.substr(eq + 1);
        }
        return v;
    }

    std::string ReadFile(const fs::path& file) const {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    fs::path previous_;
    fs::path folder_;
};
#endif

inline constexpr const char* kDemoWindowTitle = "Vexmoor: Tessaral";
inline constexpr const char* kDemoShots[] = {"shot_1_frame.bmp",  "shot_2_starbox.bmp",
                                             "shot_3_flight.bmp", "shot_4_breakdown.bmp",
                                             "shot_5_movie.bmp",  "shot_6_fiction.bmp"};

}  // namespace tess::testing
