// Message boxes. Nobody is there to click, so a box is recorded, written to the
// standard error stream and answered with OK at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window.h"

namespace tess::ogl::platform {

inline constexpr uint32_t kBoxOk = 0x0;
inline constexpr int kAnswerOk = 1;

struct MessageBoxRecord {
    WindowHandle owner = nullptr;
    std::string text;
    std::string caption;
    uint32_t type = 0;
};

int ShowMessageBox(WindowHandle owner, const char* text, const char* caption, uint32_t type);

const std::vector<MessageBoxRecord>& MessageBoxes();
void ClearMessageBoxes();

}  // namespace tess::ogl::platform
