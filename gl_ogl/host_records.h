// Records that cross the boundary between the host engine and the driver. They
// belong to the host; the layout is the host's. Only the named fields are read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/window.h"
#include "vkr/matrix.h"

namespace tess::ogl {

using vkr::Host3x4;

// The host's game-window record: the window handle sits at byte 0x1C.
struct HostWindow {
    uint8_t reserved[0x1C];
    platform::WindowHandle window;
};

struct HostCamera {
    uint8_t reserved0[0x30];
    Host3x4 axes;  // right, up, forward, eye in world space
    int32_t x0;    // view rectangle in the 640x480 virtual screen, y down
    int32_t y0;
    int32_t x1;
    int32_t y1;
    uint8_t reserved1[0x10];
    float nearClip;
    float farClip;
    uint8_t reserved2[4];
    float sx;  // frustum half-widths at the near plane are 1/sx and 1/sy
    float sy;
};
static_assert(offsetof(HostCamera, axes) == 0x30);
static_assert(offsetof(HostCamera, x0) == 0x60 && offsetof(HostCamera, y1) == 0x6C);
static_assert(offsetof(HostCamera, nearClip) == 0x80 && offsetof(HostCamera, farClip) == 0x84);
static_assert(offsetof(HostCamera, sx) == 0x8C && offsetof(HostCamera, sy) == 0x90);

// Host light types.
inline constexpr int32_t kLightAmbient = 0;
inline constexpr int32_t kLightDirectional = 1;

struct HostLight {
    uint8_t reserved0[0x30];
    Host3x4 axes;
    int32_t type;
    float colour[4];
    uint8_t reserved1[4];
    float range;
    float constantAttenuation;
    float linearAttenuation;
    float quadraticAttenuation;
};
static_assert(offsetof(HostLight, axes) == 0x30 && offsetof(HostLight, type) == 0x60);
static_assert(offsetof(HostLight, colour) == 0x64 && offsetof(HostLight, range) == 0x78);
static_assert(offsetof(HostLight, constantAttenuation) == 0x7C);
static_assert(offsetof(HostLight, linearAttenuation) == 0x80);
static_assert(offsetof(HostLight, quadraticAttenuation) == 0x84);

// Filled by Initialize: the 16-bit RGB565 layout in which the host passes colours.
struct DisplayFormat {
    uint8_t flags[6];
    uint8_t reserved[6];
    int32_t marker;
    uint8_t redLoss;
    uint8_t redShift;
    uint8_t greenLoss;
    uint8_t greenShift;
    uint8_t blueLoss;
    uint8_t blueShift;
};
static_assert(offsetof(DisplayFormat, marker) == 12 && offsetof(DisplayFormat, redLoss) == 16);
static_assert(offsetof(DisplayFormat, blueShift) == 21);

// What GetDriverInfo fills in at the place its caller gives.
struct DriverInfo {
    const char* banner;
    int32_t value4;
    int32_t value8;
    int32_t value12;
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(HostWindow, window) == 0x1C);
static_assert(sizeof(DriverInfo) == 16 && offsetof(DriverInfo, value12) == 12);
#endif

}  // namespace tess::ogl
