// Game names that are not there, side by side: a miss in folders of 0, 10,000 and 100,000
// files against a plain program's case-insensitive search (one read of the folder,
// strcasecmp on each entry), and a long tess_1.cfg of archives that are not there against
// a plain open of each name. Rows with "budget" in their name measure against a fixed
// time in place of a reference.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archives.h"
#include "host/addresses.h"
#include "hostsim/sim_host.h"
#include "side_by_side.h"
#include "support/archive_writer.h"
#include "support/startup_state.h"
#include "tess/game_files.h"
#include "tess1_config.h"

namespace {

namespace fs = std::filesystem;

// What a plain program does for a name that may differ in case: the name as written,
// else the first entry of its folder equal to it without regard to case.
bool PlainCaseInsensitiveExists(const std::string& folder, const std::string& name) {
    struct stat st;
    if (::stat((folder + "/" + name).c_str(), &st) == 0) return S_ISREG(st.st_mode);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    bool found = false;
    while (const dirent* e = ::readdir(dir))
        if (::strcasecmp(e->d_name, name.c_str()) == 0) {
            found = ::stat((folder + "/" + e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
            break;
        }
    ::closedir(dir);
    return found;
}

bool CompareMisses(int files, double budgetMicros) {
    const std::string folder = "F" + std::to_string(files);
    fs::create_directories(folder);
    for (int i = 0; i < files; ++i) std::ofstream(folder + "/Save_" + std::to_string(i) + ".GSW");
    const std::string asked = "f" + std::to_string(files) + "\\missing.gsw";
    const std::string present = "f" + std::to_string(files) + "\\save_" + std::to_string(files / 2) + ".gsw";
    bool same = !tess::GameFileExists(asked) && !PlainCaseInsensitiveExists(folder, "missing.gsw");
    if (files > 0) same = same && tess::GameFileExists(present) && PlainCaseInsensitiveExists(folder, present.substr(folder.size() + 1));
    int sink = 0;
    const auto f = tess::bench::Compare([&] { sink += tess::GameFileExists(asked); },
                                        [&] { sink += PlainCaseInsensitiveExists(folder, "missing.gsw"); }, 11, 20.0);
    char label[96];
    std::snprintf(label, sizeof label, "game-file miss, folder of %d files vs folder scan", files);
    tess::bench::PrintRow(label, f, files >= 10000 ? 0.1 : 0);
    if (budgetMicros > 0) {
        std::snprintf(label, sizeof label, "game-file miss, folder of %d files vs budget", files);
        tess::bench::PrintRow(label, {f.ours, budgetMicros}, 1.0);
    }
    // A file made after the folder was listed is found, one removed is not.
    std::ofstream(folder + "/Late.GSW");
    same = same && tess::GameFileExists(folder + "\\late.gsw");
    fs::remove(folder + "/Late.GSW");
    same = same && !tess::GameFileExists(folder + "\\late.gsw");
    if (!same || sink == -1) std::fprintf(stderr, "game-file answers differ in the folder of %d files\n", files);
    return same;
}

// The start-up of a tess_1.cfg naming 250,000 archives that are not there, against a
// plain loop that opens each of those names.
bool CompareLongTess1() {
    constexpr int kLines = 250000;
    std::string text;
    std::vector<std::string> names;
    for (int i = 0; i < kLines; ++i) {
        names.push_back("none\\m" + std::to_string(i) + ".tre");
        text += "all " + names.back() + " 1\n";
    }
    tess::testing::ArchiveWriter::WriteFileBytes("tess_1.cfg", text);
    tess::sim::SimHost sim;
    sim.Mem().Seed32(tess::host::HostScreenWidth, 800);
    sim.SetRecordCalls(false);  // the host keeps no list of its calls
    auto ours = [&] {
        tess::testing::ResetStartupState();
        tess::RunStartup();
    };
    int opened = 0;
    auto plain = [&] {
        std::ifstream in("tess_1.cfg");
        std::string word, name;
        int number;
        while (in >> word >> name >> number) {
            for (char& c : name)
                if (c == '\\') c = '/';
            if (std::FILE* f = std::fopen(name.c_str(), "rb")) {
                ++opened;
                std::fclose(f);
            }
        }
    };
    const auto f = tess::bench::Compare(ours, plain, 5, 1.0);
    tess::bench::PrintRow("tess_1.cfg of 250000 missing archives vs plain opens", f, 0);
    tess::bench::PrintRow("tess_1.cfg of 250000 missing archives vs budget", {f.ours, 1e6}, 1.0);
    const bool same = tess::Archives().archiveCount == 0 && opened == 0;
    if (!same) std::fprintf(stderr, "a missing archive was registered or opened\n");
    return same;
}

}  // namespace

// With an argument (misses or tess_1) only that part runs, for profiling.
int main(int argc, char** argv) {
    tess::testing::TempGameFolder folder("game_files_side_by_side");
    const std::string only = argc > 1 ? argv[1] : "";
    bool ok = true;
    if (only.empty() || only == "misses") {
        ok = CompareMisses(0, 0) && ok;
        ok = CompareMisses(10000, 0) && ok;
        ok = CompareMisses(100000, 50) && ok;
    }
    if (only.empty() || only == "tess_1") ok = CompareLongTess1() && ok;
    return ok ? 0 : 1;
}
