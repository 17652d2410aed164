// The graphics plug-in's slots that the host stand-ins call, by number in the
// interface's table.
#pragma once

namespace demo {

inline constexpr int kSlotInitialize = 4;
inline constexpr int kSlotClearColour = 6;
inline constexpr int kSlotBeginFrame = 12;
inline constexpr int kSlotEndFrame = 13;
inline constexpr int kSlotScreenshot = 14;
inline constexpr int kSlotDrawPixel = 18;
inline constexpr int kSlotDrawLine = 21;
inline constexpr int kSlotDrawRect = 22;
inline constexpr int kSlotDrawCircle = 23;
inline constexpr int kSlotDrawImage16 = 28;
inline constexpr int kSlotBeginScene = 31;
inline constexpr int kSlotObjectTransform = 32;
inline constexpr int kSlotBeginView3D = 36;
inline constexpr int kSlotEndView3D = 37;

}  // namespace demo
