// The Linux reference of the frame script: plays it through the plug-in's table into a
// window record of 640x480, as the host makes its window, and leaves one screenshot per
// stage in the given folder (the stages of each scaling mode from a driver of its own). The
// Windows stand-ins compare theirs with these.
//
//   gl_frame_shots <folder> [prefix]     the shots' file names begin with the prefix
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "exports.h"
#include "frame_script.h"
#include "platform/window.h"

int main(int argc, char** argv) {
    namespace script = tess::ogl::script;
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s <folder> [prefix]\n", argv[0]);
        return 2;
    }
    std::error_code error;
    std::filesystem::create_directories(argv[1], error);
    std::filesystem::current_path(argv[1], error);
    if (error) {
        std::fprintf(stderr, "cannot enter %s: %s\n", argv[1], error.message().c_str());
        return 2;
    }
    // One driver for each scaling mode, each playing the stages of its mode.
    for (const int scaling : script::kScalings) {
        if (!script::WriteGameFolder(script::kWindowWidth, script::kWindowHeight, false, true, script::kArchiveName,
                                     scaling)) {
            std::fprintf(stderr, "cannot write the game folder's files\n");
            return 2;
        }
        tess::ogl::platform::PlatformWindow window(640, 480);
        tess::ogl::HostWindow hostWindow{};
        hostWindow.window = &window;
        tess::ogl::DisplayFormat format{};
        tess::ogl::GlDriver* driver = CreateGl();
        if (!driver) return 1;
        script::CallSlot<bool>(driver, script::kSlotInitialize,
                               static_cast<const tess::ogl::HostWindow*>(&hostWindow), &format);
        {
            script::FrameScript frames(driver);
            frames.PlayAll(scaling);
        }
        DestroyGl(driver);
    }
    const std::string prefix = argc == 3 ? argv[2] : "";
    int missing = 0;
    for (const script::Stage& stage : script::kStages) {
        const std::string name = prefix + stage.shot;
        if (!prefix.empty()) std::filesystem::rename(stage.shot, name, error);
        const bool there = std::filesystem::exists(name);
        std::printf("%s %s: %s\n", there ? "wrote" : "MISSING", name.c_str(), stage.what);
        missing += there ? 0 : 1;
    }
    return missing == 0 ? 0 : 1;
}
