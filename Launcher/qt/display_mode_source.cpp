/*
 * Supplies XRandR's display modes when it returns a non-empty list. Otherwise it supplies the
 * primary screen's size alone, or nothing when there is no screen.
 */
#include "display_mode_source.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "platform/xrandr_modes.h"

namespace launcher {
namespace {

DisplayMode SizeOf(const QScreen* screen) {
    if (!screen) return {};
    QSize size = screen->size();
    return {size.width(), size.height()};
}

}  // namespace

std::vector<DisplayMode> SystemDisplayModes::Modes() {
    if (std::optional<std::vector<DisplayMode>> modes = QueryXRandRModes(); modes && !modes->empty())
        return *modes;
    if (QScreen* screen = QGuiApplication::primaryScreen()) return {SizeOf(screen)};
    return {};
}

DisplayMode SystemDisplayModes::DesktopSize(const QWidget& on) {
    // A widget not yet on a screen is measured against the primary screen. When there is neither,
    // SizeOf returns a default-constructed mode.
    const QScreen* screen = on.screen() ? on.screen() : QGuiApplication::primaryScreen();
    return SizeOf(screen);
}

}  // namespace launcher
