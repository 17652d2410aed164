// Where the options dialog gets its display modes and the desktop size from.
#pragma once

#include <vector>

#include "display_modes.h"

class QWidget;

namespace launcher {

class DisplayModeSource {
  public:
    virtual ~DisplayModeSource() = default;
    virtual std::vector<DisplayMode> Modes() = 0;
    // The size of the screen the widget is on.
    virtual DisplayMode DesktopSize(const QWidget& on) = 0;
};

// XRandR's modes when an X display is there, otherwise the screen's own size.
class SystemDisplayModes : public DisplayModeSource {
  public:
    std::vector<DisplayMode> Modes() override;
    DisplayMode DesktopSize(const QWidget& on) override;
};

// A given list, for tests and for machines whose modes are known.
class FixedDisplayModes : public DisplayModeSource {
  public:
    FixedDisplayModes(std::vector<DisplayMode> modes, DisplayMode desktop)
        : modes_(std::move(modes)), desktop_(desktop) {}
    std::vector<DisplayMode> Modes() override { return modes_; }
    DisplayMode DesktopSize(const QWidget&) override { return desktop_; }

  private:
    std::vector<DisplayMode> modes_;
    DisplayMode desktop_;
};

}  // namespace launcher
