// Fixed changes to host constants and small handlers around host comparisons.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/frame.h"

namespace tess {

// Values at 0x422f18, 0x422f1d, 0x422f44 and 0x46f9ea.
void InstallTweaksStep7();
// Push-rets to CustomNameHook and CustomCaseHook.
void InstallTweaksStep9();
// Values at 0x421b03, 0x421b08, 0x421afc, 0x421ad3 and 0x421acf.
void InstallTweaksStep10();
// The block of seventeen values from 0x453f05 to 0x429c10.
void InstallTweaksStep13();
// Push-rets at 0x42ad10, 0x42ad30, 0x42a34b and 0x4ae78e.
void InstallTweaksStep14();
// Values, no-operation run and short jumps from 0x4a22fd to 0x43f751.
void InstallTweaksStep15();
// Push-ret to HostByteClearHook.
void InstallTweaksStep18a();
// Push-rets at 0x4a2198, 0x4aebe9, 0x4aebf6 and 0x4ab987.
void InstallTweaksStep18b();
// The two bytes at 0x4a7d72.
void InstallTweaksStep19();

// 1 when the name is neither empty nor "Unknown" (without regard to case), else 0.
int IsNamedObject(std::string_view name);

// The mission-time window that WindowSwitchHook keeps.
void UpdateWindowState();
void SetWindowActive(int active);

// The name CustomNameHook hands to the host ("custom00" until an index above 8 passes).
std::string CustomName();
// Host address of that name (0 before InstallTweaksStep9).
uint32_t CustomNameAddress();

struct WindowState {
    float windowStart;  // -1.0: no window running
    int inWindow;
    int windowFlagA;
    int windowFlagB;
};
WindowState CurrentWindowState();
// Test set-up: the window state as the host would have left it.
void SetWindowState(const WindowState& s);
// Back to the state at load.
void ResetTweaksState();

uint32_t CustomNameHook(host::HostFrame& f);           // site 0x4431da
uint32_t CustomCaseHook(host::HostFrame& f);           // site 0x442b76
uint32_t ScriptValueCompareHookA(host::HostFrame& f);  // site 0x42ad10
uint32_t ScriptValueCompareHookB(host::HostFrame& f);  // site 0x42ad30
uint32_t CountClampHook(host::HostFrame& f);           // site 0x42a34b
uint32_t NamedObjectHook(host::HostFrame& f);          // site 0x4ae78e
uint32_t NamedObjectCovered(host::HostFrame& f);       // the instructions it covered, on at 0x4ae794
uint32_t HostByteClearHook(host::HostFrame& f);        // site 0x49bbf0
uint32_t WindowSwitchHook(host::HostFrame& f);         // site 0x4a2198
uint32_t FlagASetHook(host::HostFrame& f);             // site 0x4aebe9
uint32_t FlagAClearHook(host::HostFrame& f);           // site 0x4aebf6
uint32_t FlagBHook(host::HostFrame& f);                // site 0x4ab987
uint32_t FlagBCovered(host::HostFrame& f);             // the routine's epilogue it covered

}  // namespace tess
