// The title picture and the launcher's icon, drawn with GDI from the core's geometry.
#pragma once

#include <windows.h>

#include "title_art.h"

namespace launcher::win32 {

HBITMAP TitleBitmap();
// 32 x 32 pixels in 24-bit colour; the small one for captions.
HICON LauncherIcon(bool small);
void SetLauncherIcon(HWND hwnd);

}  // namespace launcher::win32
