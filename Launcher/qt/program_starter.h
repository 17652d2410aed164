// Starts the game and the uninstaller. Tests put a recording starter in its place.
#pragma once

#include <QString>

#include "starts.h"

namespace launcher {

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
