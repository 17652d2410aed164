// A working folder of a test's own, removed afterwards: tests run in parallel.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

namespace launcher::testing {

class ScratchFolder {
  public:
    // Each process gets its own folder because the process id is in the name, so parallel runs of
    // one test don't collide. A folder of the same name left by an earlier run is emptied first.
    // The working directory then moves into the folder.
    explicit ScratchFolder(const std::string& testName)
        : previous_(std::filesystem::current_path()),
          path_(std::filesystem::temp_directory_path() /
                ("launcher_" + testName + "_" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
        std::filesystem::current_path(path_);
    }
    // Steps back out of the folder before removing it. Error codes are passed so that a failure
    // here doesn't throw from the destructor.
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
        std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }

  private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};

}  // namespace launcher::testing
