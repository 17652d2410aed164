// Writes the fuzz targets' seed corpora from the demo game folder's own content: the same
// option files, data files, archives, fiction text and movie, framed as each target takes
// its input. Run it from the ordinary build and commit what it writes:
//
//   tess_fuzz_seeds <source>/fuzz/corpus
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "demo_content.h"
#include "movie_maker.h"
#include "option_files.h"
#include "support/archive_writer.h"

namespace fs = std::filesystem;

namespace {

using tess::testing::ArchiveWriter;

fs::path gRoot;

void Seed(const char* target, const std::string& name, const std::string& bytes) {
    ArchiveWriter::WriteFileBytes(gRoot / target / name, bytes);
}

std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

// An uncompressed true-colour TGA of size x size, bottom-up, `depth` bits a pixel.
std::string SmallTga(int size, int depth) {
    std::string out =
        Bytes({0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, size, 0, size, 0, depth, depth == 32 ? 8 : 0});
    for (int i = 0; i < size * size * depth / 8; ++i) out += static_cast<char>(i * 37);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    gRoot = argv[1];

    // The option files as the launcher writes them.
    const launcher::OptionSettings options = demo::DefaultOptions();
    const std::string extensionOptions = launcher::FormatExtensionOptions(options);
    const std::string pluginSettings = launcher::FormatPluginSettings(options);
    Seed("options_file_fuzz", "ts_options.cfg", extensionOptions);
    Seed("option_files_fuzz", "ts_options.cfg", extensionOptions);
    Seed("option_files_fuzz", "tess_ogl.cfg", pluginSettings);
    Seed("vkr_text_fuzz", "tess_ogl.cfg", pluginSettings);
    Seed("score_url_fuzz", "user_name", options.userName);

    // tess_1.cfg and the config\ files; the lists' target takes the reader's number first.
    Seed("ext_config_fuzz", "tess_1.cfg", demo::kTess1Config);
    for (std::size_t i = 0; i < demo::kDataFiles.size(); ++i) {
        const std::string name = fs::path(demo::kDataFiles[i].name).filename().string().substr(7);
        Seed("ext_config_fuzz", name, demo::kDataFiles[i].text);
        Seed("config_lists_fuzz", name, std::string(1, static_cast<char>(i)) + demo::kDataFiles[i].text);
    }
    // Lists with entries, in the readers' order: ids with values, guns with angles, names, ids.
    const char* lists[] = {"3 7\r\n12 -4\r\n56 100\r\nend\r\n",
                           "101 2.5\r\n102 -2.5\r\nend\r\n",
                           "Tug Freighter\r\nend\r\n",
                           "27 31 40\r\nend\r\n",
                           "5 9\r\nEND\r\n",
                           "Vega Outpost Kessel\r\nend\r\n"};
    for (std::size_t i = 0; i < std::size(lists); ++i)
        Seed("config_lists_fuzz", "entries_" + std::to_string(i),
             std::string(1, static_cast<char>(i)) + lists[i]);

    // The archives: simulator and data archive of the folder, the plug-in's with small faces.
    ArchiveWriter sim;
    for (const demo::DataFile& m : demo::kSimMembers) sim.Add(m.name, m.text);
    Seed("ext_archive_fuzz", "tess_sim.tre", sim.Bytes());
    Seed("ext_archive_fuzz", "tess_data.tre",
         ArchiveWriter().Add("docs\\readme.txt", "Demo data archive.\r\n").Bytes());
    const std::string plugin = ArchiveWriter()
                                   .Add("nebulas\\stars\\sides.tga", SmallTga(4, 24))
                                   .Add("nebulas\\stars\\top.tga", SmallTga(4, 32))
                                   .Add("nebulas\\stars\\bottom.tga", SmallTga(2, 24))
                                   .Bytes();
    Seed("vkr_archive_fuzz", "tess_ogl.tre", plugin);
    Seed("ext_archive_fuzz", "tess_ogl.tre", plugin);
    Seed("tga_fuzz", "face24.tga", SmallTga(8, 24));
    Seed("tga_fuzz", "face32.tga", SmallTga(8, 32));

    // Bitmap streams of 8 x 4 pixels with a palette, one packet of each kind: a literal run,
    // a repeat run and a transparent run; in 8- and in 16-bit elements.
    const std::string packets = Bytes({0, 4, 1, 2, 3, 4, 1, 8, 5, 2, 20});
    std::string wide;
    for (char c : packets) wide += std::string{c, '\0'};
    Seed("rle_bitmap_fuzz", "runs8", Bytes({10, 6, 0, 1}) + packets);
    Seed("rle_bitmap_fuzz", "runs16", Bytes({10, 6, 1, 1}) + wide);

    // The fiction text behind the renderer's box, width and "#c" choices (five integers).
    const std::string box = Bytes({20, 0, 0, 0, 20, 0, 0, 0, 0x58, 2, 0, 0, 0xc0, 1, 0, 0});
    Seed("text_markup_fuzz", "fiction", box + Bytes({5, 1, 0, 0}) + demo::kFictionText);
    Seed("text_markup_fuzz", "fiction_file", box + Bytes({5, 1, 0x10, 0}) + demo::kFictionText);

    // A short movie in the game's frame-record layout, behind the frame size and requests.
    std::vector<movietest::Picture> pictures;
    for (int i = 0; i < 3; ++i) pictures.push_back(movietest::PatternFrame(16, 16, i));
    const auto frames = movietest::EncodeMpeg4(pictures);
    if (frames.size() != pictures.size()) {
        std::fprintf(stderr, "the movie encoder gave %zu frames of %zu\n", frames.size(), pictures.size());
        return 1;
    }
    Seed("movie_file_fuzz", "intro.dvx",
         Bytes({16, 15, 0, 1, 2, 2, 1, 0}) + movietest::MovieFileBytes(frames));

    std::printf("seeds written under %s\n", gRoot.c_str());
    return 0;
}
