// A fresh folder under the temporary folder, made the working folder for one test.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// Gives one test its own working folder. EnterScratch clears and creates a temporary folder named
// from the prefix, the process id and a hash of the test's name, saves the current folder, then
// enters it. LeaveScratch, called afterwards, returns to the saved folder and deletes the scratch
// folder.
class ScratchFolderTest {
  protected:
    void EnterScratch(const std::string& prefix) {
        namespace fs = std::filesystem;
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        dir_ = fs::temp_directory_path() /
               (prefix + std::to_string(::getpid()) + "_" + std::to_string(std::hash<std::string>()(test)));
        // Clears whatever an earlier run left under the same name, so each test starts in an empty
        // folder.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        old_ = fs::current_path();
        fs::current_path(dir_);
    }
    void LeaveScratch() {
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_, old_;
};
