// The title picture and the icon, painted from the core's geometry.
#pragma once

#include <QIcon>
#include <QImage>

#include "title_art.h"

namespace launcher {

QImage TitlePicture();
QIcon LauncherIcon();

}  // namespace launcher
