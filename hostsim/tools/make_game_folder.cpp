// Fills a demo game folder with everything the demo host needs: the built modules, the
// option files where there are none (through the launcher's writer), tess_1.cfg, the config\ data files, the
// simulator and data archives, the plug-in archive with its star-box faces, a fiction
// text and a short movie. Every file is made here; nothing comes from elsewhere.
//
//   tessaral_make_game_folder <folder> <extension.so> <plug-in.so> <decoder.so> <demo host>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "demo_content.h"
#include "movie_maker.h"
#include "option_files.h"
#include "sim_check.h"
#include "support/archive_writer.h"
#include "tess/game_files.h"

namespace fs = std::filesystem;

namespace {

using tess::testing::ArchiveWriter;

void WriteText(const fs::path& folder, const std::string& gameName, const std::string& bytes) {
    std::string relative = gameName;
    for (char& c : relative)
        if (c == '\\') c = '/';
    ArchiveWriter::WriteFileBytes(folder / relative, bytes);
}

// An uncompressed 24-bit TGA, rows bottom-up as the format's default: a star sky. The
// faces meet edge to edge with their textures clamped there, so a star on an outer texel
// would be cut off where the next face begins: the outer texels hold none.
std::string Tga(int size, uint8_t baseR, uint8_t baseG, uint8_t baseB, uint32_t seed) {
    std::string out(18, '\0');
    out[2] = 2;  // true colour
    out[12] = static_cast<char>(size & 0xff);
    out[13] = static_cast<char>(size >> 8);
    out[14] = static_cast<char>(size & 0xff);
    out[15] = static_cast<char>(size >> 8);
    out[16] = 24;
    uint32_t state = seed;
    constexpr int kClear = 2;  // texels next to an edge without stars
    for (int i = 0; i < size * size; ++i) {
        state = state * 1664525u + 1013904223u;
        const int row = i / size, column = i % size;
        const bool inside = row >= kClear && row < size - kClear && column >= kClear && column < size - kClear;
        const bool star = inside && (state >> 24) < 6;
        out += static_cast<char>(star ? 255 : baseB);
        out += static_cast<char>(star ? 255 : baseG);
        out += static_cast<char>(star ? 255 : baseR);
    }
    return out;
}

bool Copy(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        std::fprintf(stderr, "cannot copy %s to %s: %s\n", from.c_str(), to.c_str(), ec.message().c_str());
        return false;
    }
    fs::permissions(to, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add,
                    ec);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s <folder> <extension.so> <plug-in.so> <decoder.so> <demo host>\n", argv[0]);
        return 2;
    }
    const fs::path folder = argv[1];
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        std::fprintf(stderr, "cannot make %s: %s\n", folder.c_str(), ec.message().c_str());
        return 1;
    }

    // The modules, under the names the host and the extension look for.
    if (!Copy(argv[2], folder / "libtessaral.so") || !Copy(argv[3], folder / "libtess_ogl.so") ||
        !Copy(argv[4], folder / "libdivx.so") || !Copy(argv[5], folder / "tessaral.exe"))
        return 1;

    // The option files as the launcher writes them for the demo's default choices, each
    // only where there is none yet: a rebuild keeps what the user saved in the launcher.
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    const launcher::WriteOutcome written =
        launcher::WriteOptionFiles(demo::DefaultOptions(), [](std::string_view name, std::string_view bytes) {
            return tess::GameFileExists(name) || launcher::WriteGameFileReplacing(name, bytes);
        });
    fs::current_path(previous);
    if (!written) {
        std::fprintf(stderr, "cannot write %s\n", written.failedFile.c_str());
        return 1;
    }

    WriteText(folder, "tess_1.cfg", demo::kTess1Config);
    for (const demo::DataFile& f : demo::kDataFiles) WriteText(folder, f.name, f.text);
    WriteText(folder, demo::kFictionName, demo::kFictionText);

    // The simulator archive: fixed bytes, so its digest is a constant of the build.
    ArchiveWriter sim;
    for (const demo::DataFile& m : demo::kSimMembers) sim.Add(m.name, m.text);
    sim.Write(folder / tess::kSimArchiveName);
    ArchiveWriter().Add("docs\\readme.txt", "Demo data archive.\r\n").Write(folder / "tess_data.tre");

    // The plug-in's archive: star-box faces, all of one sky, each with its own stars.
    ArchiveWriter plugin;
    plugin.Add("nebulas\\stars\\sides.tga", Tga(64, demo::kSidesR, demo::kSidesG, demo::kSidesB, 1))
        .Add("nebulas\\stars\\top.tga", Tga(64, demo::kSidesR, demo::kSidesG, demo::kSidesB, 2))
        .Add("nebulas\\stars\\bottom.tga", Tga(64, demo::kSidesR, demo::kSidesG, demo::kSidesB, 3));
    plugin.Write(folder / "tess_ogl.tre");

    // A short movie in the game's frame-record layout.
    std::vector<movietest::Picture> pictures;
    for (int i = 0; i < demo::kMovieFrames; ++i)
        pictures.push_back(movietest::PatternFrame(demo::kMovieWidth, demo::kMovieHeight, i));
    const auto frames = movietest::EncodeMpeg4(pictures);
    if (frames.size() != pictures.size()) {
        std::fprintf(stderr, "the movie encoder gave %zu frames of %zu\n", frames.size(), pictures.size());
        return 1;
    }
    WriteText(folder, std::string("divx\\") + demo::kMovieName, movietest::MovieFileBytes(frames));

    // The digest the extension must expect for this simulator archive.
    fs::current_path(folder);
    char digest[tess::kDigestTextSize] = {};
    const int digestResult = tess::DigestFileText(tess::kSimArchiveName, digest);
    fs::current_path(previous);
    std::printf("game folder %s made; %s digest %s\n", folder.c_str(), tess::kSimArchiveName,
                digestResult == tess::kDigestDone ? digest : "(unreadable)");
    return digestResult == tess::kDigestDone ? 0 : 1;
}
