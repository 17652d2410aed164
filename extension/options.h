// The options record ts_options.cfg and the option patches.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/frame.h"
#include "patch_forms.h"

namespace tess {

// Stands for a blank inside the user name, so the name is one word for the reader.
inline constexpr uint8_t SpaceMark = 0xB0;

inline constexpr std::size_t kUserNameCapacity = 256;  // 255 characters and the NUL

// One line of ts_options.cfg: seven integers and the user name (quotes kept).
struct ExtensionOptions {
    int rendererType = 0;
    int screenWidth = 0;
    int extendFighterDistance = 0;
    int capshipDistance = 0;
    int asteroidCount = 0;
    int fixMovieSkipping = 0;
    int sendScores = 0;
    std::array<char, kUserNameCapacity> userName{};
};

// Parses the line as the reader does: "%d,%d,%d,%d,%d,%d,%d,%s" with the name cut to
// 255 characters. False when fewer than the seven integers are there; a missing name
// leaves userName empty. Integers beyond the int range saturate.
bool ParseExtensionOptions(std::string_view text, ExtensionOptions& out);

// Reads ts_options.cfg and writes the option patches; a missing file, or a line with
// fewer than seven integers, writes nothing.
void ReadExtensionOptions();

// The option installers.
void ApplyFighterDistance();
void ApplyCapshipDistance(float distance);
void ApplyAsteroidCount(int count);

// Kept for the score upload: the seventh field (0 until a file is read) and the name.
// The upload cleans the name in place.
int SendScores();
char* UserName();  // kUserNameCapacity bytes, NUL-terminated

// The capital-ship distance the asteroid patch writes, and the count the asteroid
// handlers use.
float CapshipRenderDistance();
int AsteroidLimit();

// Writes one site of the options step, recorded as installed by the options file.
bool WriteOptionSite(PatchSite s);

// Back to the values at load (for tests that read more than one file in a process).
void ResetExtensionOptions();

// Asteroid handlers.
uint32_t AsteroidCompareHook(host::HostFrame& f);  // site 0x4357d8
uint32_t AsteroidPushHookA(host::HostFrame& f);    // site 0x434bfc
uint32_t AsteroidPushHookB(host::HostFrame& f);    // site 0x434c4e

}  // namespace tess
