// Starts the game and the uninstaller. Tests put a recording starter in its place.
#pragma once

#include <QString>

namespace launcher {

inline constexpr const char* kGameProgram = "tessaral.exe";
inline constexpr const char* kUninstallProgram = "Tessaral_uninst.exe";

// The window the started program is asked to open with.
enum class StartWindow { NormalWithFocus, MinimisedWithFocus };

class ProgramStarter {
  public:
    virtual ~ProgramStarter() = default;
    // Starts the program without waiting for it; false when it could not be started.
    virtual bool Start(const QString& program, StartWindow window) = 0;
};

// Starts a program of the working folder, found by its name without regard to case,
// detached, with no arguments and the working folder as its own.
class DetachedStarter : public ProgramStarter {
  public:
    bool Start(const QString& program, StartWindow window) override;
};

}  // namespace launcher
