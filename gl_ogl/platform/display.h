// Display-mode changes. There is no display to switch here, so a change is
// recorded (for the process) and reported as successful.
#pragma once

#include <cstdint>
#include <vector>

namespace tess::ogl::platform {

inline constexpr uint32_t kModeBitsPerPel = 0x00040000u;
inline constexpr uint32_t kModePelsWidth = 0x00080000u;
inline constexpr uint32_t kModePelsHeight = 0x00100000u;
inline constexpr uint32_t kChangeFullscreen = 0x00000004u;
inline constexpr uint16_t kDisplayModeRecordSize = 156;

struct DisplayMode {
    uint16_t size = 0;
    uint32_t fields = 0;
    uint32_t bitsPerPel = 0;
    uint32_t pelsWidth = 0;
    uint32_t pelsHeight = 0;
};

struct DisplayChange {
    DisplayMode mode;
    uint32_t flags = 0;
};

// 0: the change succeeded.
int ChangeDisplaySettings(const DisplayMode& mode, uint32_t flags);

const std::vector<DisplayChange>& DisplayChanges();
void ClearDisplayChanges();

}  // namespace tess::ogl::platform
