// The game-file layer's whole-file writes under Windows' own file functions: any name that
// opens can be written whole, and a name that ends in a separator names a folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tess/game_files.h"

namespace fs = std::filesystem;

namespace {

class GameFilesWin32 : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::current_path() / "game_files";
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "Config");
        old_ = fs::current_path();
        fs::current_path(dir_);
    }
    void TearDown() override {
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    static std::vector<std::string> Names(const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path dir_, old_;
};

// Up to the longest name a folder entry may be (255 characters).
TEST_F(GameFilesWin32, EveryNameThatOpensIsWrittenWhole) {
    for (const std::string folder : {"", "config\\"}) {
        for (const std::size_t length : {241u, 254u, 255u}) {
            const std::string name = folder + std::string(length - 4, 'n') + ".bmp";
            SCOPED_TRACE(name.size());
            ASSERT_TRUE(tess::OpenGameFile(name, "wb"));  // the name itself opens
            ASSERT_TRUE(fs::remove(tess::ResolveGameName(name)));
            EXPECT_TRUE(tess::WriteGameFileAtomic(name, "whole"));
            EXPECT_EQ(tess::ReadGameFile(name, false).value_or(""), "whole");
            fs::remove(tess::ResolveGameName(name));
        }
    }
    EXPECT_EQ(Names("Config"), std::vector<std::string>{});
    EXPECT_EQ(Names("."), std::vector<std::string>{"Config"});
}

TEST_F(GameFilesWin32, ANameEndingInASeparatorWritesNoFile) {
    for (const char* name : {"trailing\\", "trailing/", "config\\", "config\\shot.bmp\\"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(tess::WriteGameFileAtomic(name, "new"));
        EXPECT_FALSE(tess::OpenGameFile(name, "wb"));
        EXPECT_EQ(Names("."), std::vector<std::string>{"Config"});
        EXPECT_EQ(Names("Config"), std::vector<std::string>{});
    }
}

}  // namespace
