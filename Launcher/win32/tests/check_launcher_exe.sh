#!/usr/bin/env bash
# "Tessaral Launcher.exe" as Windows' loader sees it: a 32-bit GUI program for i386 that
# imports only system DLLs every Windows has, each function of them present since the
# floor the README states (scripts/windows-imports.tsv).
#   check_launcher_exe.sh <Tessaral Launcher.exe>
set -euo pipefail
exe=${1:?usage: check_launcher_exe.sh <exe>}
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
info=$("$objdump" -p "$exe")
bad=0
grep -q 'file format pei-i386' <<<"$info" || { echo "not an i386 PE image"; bad=1; }
grep -Eq '^Magic[[:space:]]+010b' <<<"$info" || { echo "not PE32"; bad=1; }
grep -Eq '^Subsystem[[:space:]]+00000002' <<<"$info" || { echo "not a Windows GUI program"; bad=1; }
characteristics=$(awk '/^Characteristics/ {print $2; exit}' <<<"$info")
(( (${characteristics:-0} & 0x2000) == 0 )) || { echo "marked as a DLL"; bad=1; }
dlls=$(awk '/DLL Name:/ {print tolower($3)}' <<<"$info" | sort -u | paste -sd ' ')
[ "$dlls" = "comctl32.dll gdi32.dll kernel32.dll msvcrt.dll user32.dll" ] ||
  { echo "imports $dlls, expected comctl32 gdi32 kernel32 msvcrt user32"; bad=1; }
# Every imported function known to the import table and no newer than the floor.
"$(dirname "$0")/../../../scripts/check-windows-dlls" --imports "$exe" || bad=1
[ $bad -eq 0 ] && echo "Tessaral Launcher.exe: PE32 GUI program for i386, system imports only ($dlls)"
exit $bad
