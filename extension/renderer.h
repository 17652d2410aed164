// Graphics library and screen resolution selection, and the re-centred HUD for screens
// larger than the host's 640x480 layout.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/frame.h"
#include "host/types.h"

namespace tess {

// The first field of the options record. Codes outside the table choose by width.
enum class RendererType : int {
    LegacyByWidth = 0,
    HostLibrary6 = 1,
    Direct3DDepth16 = 2,
    Direct3DDepth32 = 4,
    OpenGLPlugin = 5,
};

RendererType RendererTypeOf(int code);

// The graphics library file name for a code and width.
std::string_view RendererFileName(int rendererType, int screenWidth);

// Writes the chosen graphics library name and, above 640 wide, the screen size, the
// size pairs and the re-centred HUD into the host.
void SelectRenderer(int rendererType, int screenWidth);

// Moves the host's 640x480 cockpit and screen elements to the centre of the host's
// screen size. Nothing at 640 wide or less.
void RecentreHud();

// The rectangle HudBoxHook hands to the host.
struct HudBox {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

HudBox CurrentHudBox();
// The value the host reads through its pointer at 0x49c118 (0.0 until RecentreHud).
float HudFloat();
// Its address in the extension image, 0 until RecentreHud.
host::Addr HudFloatAddress();

// Back to the values at load (for tests).
void ResetRendererState();

// Site 0x47271f: pushes the HUD box for the host.
uint32_t HudBoxHook(host::HostFrame& f);

}  // namespace tess
