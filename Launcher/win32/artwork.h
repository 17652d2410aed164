// The title picture and the launcher's icon, drawn with GDI.
#pragma once

#include <windows.h>

namespace launcher::win32 {

inline constexpr int kTitleWidth = 340;
inline constexpr int kTitleHeight = 269;

HBITMAP TitleBitmap();
// 32 x 32 pixels in 24-bit colour; the small one for captions.
HICON LauncherIcon(bool small);
void SetLauncherIcon(HWND hwnd);

}  // namespace launcher::win32
