// The Linux reference of the frame script: plays it through the plug-in's table into a
// window record of 640x480, as the host makes its window, and leaves one screenshot per
// stage in the given folder (the pixel-zoom stages from a second driver). The Windows stand-ins compare theirs with these.
//
//   gl_frame_shots <folder>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "exports.h"
#include "frame_script.h"
#include "platform/window.h"

int main(int argc, char** argv) {
    namespace script = tess::ogl::script;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    std::error_code error;
    std::filesystem::create_directories(argv[1], error);
    std::filesystem::current_path(argv[1], error);
    if (error) {
        std::fprintf(stderr, "cannot enter %s: %s\n", argv[1], error.message().c_str());
        return 2;
    }
    if (!script::WriteGameFolder(script::kWindowWidth, script::kWindowHeight, false, true, script::kArchiveName)) {
        std::fprintf(stderr, "cannot write the game folder's files\n");
        return 2;
    }
    // One driver for the stages without pixel zoom, a second one with fast scaling for the others.
    for (const bool pixelZoom : {false, true}) {
        if (pixelZoom && !script::WriteGameFolder(script::kWindowWidth, script::kWindowHeight, false, true,
                                                  script::kArchiveName, true))
            return 2;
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
            frames.PlayAll(pixelZoom);
        }
        DestroyGl(driver);
    }
    int missing = 0;
    for (const script::Stage& stage : script::kStages) {
        const bool there = std::filesystem::exists(stage.shot);
        std::printf("%s %s: %s\n", there ? "wrote" : "MISSING", stage.shot, stage.what);
        missing += there ? 0 : 1;
    }
    return missing == 0 ? 0 : 1;
}
