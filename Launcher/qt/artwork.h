// The title picture and the icon, drawn in code.
#pragma once

#include <QIcon>
#include <QImage>

namespace launcher {

inline constexpr int kTitleWidth = 340;
inline constexpr int kTitleHeight = 269;

QImage TitlePicture();
QIcon LauncherIcon();

}  // namespace launcher
