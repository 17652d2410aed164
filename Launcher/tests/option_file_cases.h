// Choices in the options dialog and the exact bytes OK writes for them. The core's writer,
// the Qt dialog and the Win32 dialog all run this one table, so both front ends are held
// to byte-identical files.
#pragma once

#include <string>
#include <vector>

#include "option_files.h"

namespace launcher::testing {

struct OptionFileCase {
    const char* what;
    OptionSettings choices;  // as the controls hold them at OK
    std::string extension;   // "ts_options.cfg"
    const char* plugin;      // "tess_ogl.cfg", or null when OK leaves it unwritten
};

// The controls of a dialog opened without option files: the initial states, after the
// panel refresh has copied the empty mode text into the size boxes.
inline OptionSettings FreshDialog() {
    OptionSettings s;
    RefreshPanels(s);
    return s;
}

// What that dialog's OK writes: full screen with the star box, the plug-in's start values
// for the empty size boxes and the lists without a selection.
inline constexpr const char* kFreshDialogRecord = "5,640,0,2500,50,0,0,\"\"\r\n";
inline constexpr const char* kFreshDialogPluginFile =
    "width 1024\r\nheight 768\r\nfullscreen \"TRUE\"\r\nfastScaling \"FALSE\"\r\nscaleBackground \"TRUE\"\r\n"
    "maxAnisotropy 4\r\nFSAASamples 0\r\nstarbox \"TRUE\"\r\ntreFileName \"TESS_OGL.tre\"\r\n";

inline std::vector<OptionFileCase> OptionFileCases() {
    std::vector<OptionFileCase> cases;
    {
        OptionSettings s = FreshDialog();
        s.maxAnisotropy = "4";
        s.fsaa = "0";
        s.modeText = "1280 x 1024";
        s.xRes = "1280";
        s.yRes = "1024";
        s.capshipPosition = 3;
        s.asteroidPosition = 5;
        s.sendScores = true;
        s.userName = "Ace Pilot";
        cases.push_back({"OpenGL upscaled, full screen at 1280 x 1024", s,
                         "5,640,0,10000,275,0,1,\"Ace\xB0Pilot\"\r\n",
                         "width 1280\r\nheight 1024\r\nfullscreen \"TRUE\"\r\nfastScaling \"FALSE\"\r\n"
                         "scaleBackground \"TRUE\"\r\nmaxAnisotropy 4\r\nFSAASamples 0\r\nstarbox \"TRUE\"\r\n"
                         "treFileName \"TESS_OGL.tre\"\r\n"});
    }
    {
        OptionSettings s = FreshDialog();
        s.windowed = true;
        s.starBox = false;
        s.xRes = "1100";
        s.yRes = "700";
        s.maxAnisotropy = "16";
        s.fsaa = "2";
        s.extendFighterDistance = true;
        s.fixMovieSkipping = true;
        s.asteroidPosition = 10;
        s.userName = "  Red Five ";
        cases.push_back({"OpenGL windowed at 1100 x 700", s, "5,640,1,2500,500,1,0,\"\xB0\xB0Red\xB0" "Five\xB0\"\r\n",
                         "width 1100\r\nheight 700\r\nfullscreen \"FALSE\"\r\nfastScaling \"FALSE\"\r\n"
                         "scaleBackground \"TRUE\"\r\nmaxAnisotropy 16\r\nFSAASamples 2\r\nstarbox \"FALSE\"\r\n"
                         "treFileName \"TESS_OGL.tre\"\r\n"});
    }
    {
        OptionSettings s = FreshDialog();
        s.windowed = true;
        s.xRes = "1024";
        s.yRes = "768";
        s.upscaledMenus = false;
        s.fixedSize = FixedSize::S1024;
        s.maxAnisotropy = "8";
        s.fsaa = "4";
        s.capshipPosition = 5;
        cases.push_back({"OpenGL at the fixed 1024 x 768, windowed", s, "5,1024,0,50000,50,0,0,\"\"\r\n",
                         "width 1024\r\nheight 768\r\nfullscreen \"FALSE\"\r\nfastScaling \"FALSE\"\r\n"
                         "scaleBackground \"FALSE\"\r\nmaxAnisotropy 8\r\nFSAASamples 4\r\nstarbox \"TRUE\"\r\n"
                         "treFileName \"TESS_OGL.tre\"\r\n"});
    }
    {
        OptionSettings s = FreshDialog();
        s.renderer = Renderer::DirectX;
        s.zBuffer = ZBuffer::Depth32;
        s.fixedSize = FixedSize::S800;
        s.capshipPosition = 6;
        cases.push_back({"DirectX with the 32-bit z-buffer at 800 x 600", s, "4,800,0,100000,50,0,0,\"\"\r\n",
                         nullptr});
    }
    {
        OptionSettings s = FreshDialog();
        s.renderer = Renderer::DirectX;
        s.capshipPosition = 1;
        s.asteroidPosition = 2;
        s.fixMovieSkipping = true;
        s.sendScores = true;
        s.userName = "Zo\xC3\xAB";  // the name's e with diaeresis is one byte in the file
        cases.push_back({"DirectX with the 16-bit z-buffer at 640 x 480, a name beyond ASCII", s,
                         "2,640,0,5000,140,1,1,\"Zo\xEB\"\r\n", nullptr});
    }
    return cases;
}

// What the dialog shows after loading the files in the working folder.
inline OptionSettings ReadBackFromFiles() {
    OptionSettings s;
    ReadOptionFiles(s);
    RefreshPanels(s);
    return s;
}

}  // namespace launcher::testing
