/*
 * Takes over one host call that opens loose files, letting through only saved games and "sim" and
 * "ops" files, and refusing the rest with a zero result. A flag set at install turns on logging of
 * both outcomes. Separately, a push-ret at the start of one host routine logs fields of the record
 * in ECX, then replays the routine's prologue and resumes it. Both patches are written at startup.
 */
#include "folder_filter.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/memory.h"
#include "patch_forms.h"
#include "tess/game_files.h"
#include "tess/text_case.h"

namespace tess {

namespace {

// The continuation is six bytes past the site, the span of the prologue that MbmMonitorCovered
// replays.
constexpr host::Addr kMbmMonitorSite = 0x4560c0;
constexpr host::Addr kMbmMonitorNext = 0x4560c6;
// Host texts the logs copy: long enough for any path the host opens.
constexpr std::size_t kMaxHostText = 1024;

int32_t folderLogEnabled = 0;

// The log is opened in append mode on each call; when it cannot be opened, the line is dropped.
void AppendLine(const char* file, const char* format, const std::string& text) {
    GameFile log = OpenGameFile(file, "at");
    if (!log) return;
    std::fprintf(log.get(), format, text.c_str());
}

// The call operand is pointed at FolderFilter; kHostOpenFolderFile stays the target for allowed
// names.
constexpr std::array<PatchSite, 1> kFolderFilterSites{{
    CallTargetSite(kFolderOpenCallOperand, TESS_HANDLER(FolderFilter), kHostOpenFolderFile),
}};

constexpr std::array<PatchSite, 1> kMbmMonitorSites{{
    PushRetSite(kMbmMonitorSite, TESS_HANDLER(MbmMonitorHook), {kMbmMonitorNext},
                host::Regs({host::Reg::Esp, host::Reg::Ebp, host::Reg::Esi}), &MbmMonitorCovered),
}};

}  // namespace

int32_t FolderLogEnabled() { return folderLogEnabled; }

int IsAllowedFolderFile(const char* name) {
    if (!name) return 0;
    std::size_t n = std::strlen(name);
    // Only the last three characters count, with no dot needed: "x.SIM" and "xsim" both pass,
    // while names under three characters never do.
    if (n < 3) return 0;
    const char a = LowerAscii(name[n - 3]);
    const char b = LowerAscii(name[n - 2]);
    const char c = LowerAscii(name[n - 1]);
    // Four endings: wsw, wsg, gsw and gsg.
    bool savedGame = (a == 'w' || a == 'g') && b == 's' && (c == 'w' || c == 'g');
    bool allowed = savedGame || (a == 's' && b == 'i' && c == 'm') || (a == 'o' && b == 'p' && c == 's');
    if (!allowed) return 0;
    // Allowed opens are logged to qv_debug.txt and refused ones to ts_debug.txt.
    if (folderLogEnabled != 0) AppendLine("qv_debug.txt", "Allowing open to folder file: %s\n", name);
    return 1;
}

uint32_t FolderFilter(host::HostFrame& f) {
    std::string name = host::Memory().ReadCString(f.Arg(0), kMaxHostText);
    if (IsAllowedFolderFile(name.c_str())) {
        // The host routine opens the file with the host's own arguments and returns to
        // the host itself.
        return kHostOpenFolderFile;
    }
    if (folderLogEnabled != 0) AppendLine("ts_debug.txt", "Intercepted open to folder file: %s\n", name);
    // A refused open returns 0 to the host's caller without running the host routine.
    f.eax = 0;
    return f.Ret();
}

void InstallFolderFilter(int32_t n) {
    folderLogEnabled = n;
    // Copies the constant site so that its install time can be set to startup.
    PatchSite site = kFolderFilterSites[0];
    site.install = Install::Startup;
    WriteSite(site);
}

void WriteMbmLine(host::Addr record) {
    GameFile log = OpenGameFile("qv_mbm_debug.txt", "at");
    if (!log) return;
    host::HostMemory& m = host::Memory();
    // The text is read through the pointer at +40, up to kMaxHostText bytes.
    std::string text = m.ReadCString(m.Read32(record + 40), kMaxHostText);
    std::fprintf(log.get(), "%s, %d %d %d\n", text.c_str(), m.ReadI32(record + 4), m.ReadI32(record + 12),
                 m.ReadI32(record + 36));
}

uint32_t MbmMonitorCovered(host::HostFrame& f) {
    f.Push(f.ebp);
    f.ebp = f.esp;
    f.Push(f.esi);
    f.esi = f.ecx;
    return kMbmMonitorNext;
}

uint32_t MbmMonitorHook(host::HostFrame& f) {
    // ECX holds the record on entry; it is logged before the prologue runs.
    WriteMbmLine(f.ecx);
    return MbmMonitorCovered(f);
}

void InstallMbmMonitor() {
    PatchSite site = kMbmMonitorSites[0];
    site.install = Install::Startup;
    WriteSite(site);
}

void ResetFolderFilter() { folderLogEnabled = 0; }

}  // namespace tess
