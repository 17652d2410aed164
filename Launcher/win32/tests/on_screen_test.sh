#!/usr/bin/env bash
# The Win32 launcher on screen under Wine, driven by xdotool like a player: a screenshot of
# every form (Main, Options, each hint, Trouble with each topic, UninstConfirm, the failed
# start's message), read as a person would look at it (each form's client size, the title
# picture in its box, the hint labels in their colours, each help topic its own text and
# the topic shown last again on reopening), Options -> changes -> OK with the files
# compared, the uninstaller's and the game's starts (a stand-in records them) and a
# missing game.
#   on_screen_test.sh <Tessaral Launcher.exe> <start stand-in .exe> <output folder>
# Needs DISPLAY (an X server with a window manager) and TESS_WINE_DIR (the Wine wrapper of
# scripts/windows-test/wine-session); TESS_WINE_SESSION=<dir> takes both from that session.
set -euo pipefail
launcher_exe=$(realpath "$1")
standin_exe=$(realpath "$2")
out=$(mkdir -p "$3" && cd "$3" && pwd)
if [ -n "${TESS_WINE_SESSION:-}" ]; then
  # shellcheck disable=SC1091
  source "$TESS_WINE_SESSION/session.env"
  export DISPLAY=$TESS_WINE_DISPLAY
fi
: "${DISPLAY:?needs an X server}" "${TESS_WINE_DIR:?needs the Wine wrapper}"
wine="$TESS_WINE_DIR/lib/wine/wine"
game="$out/game"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Twips to pixels at Wine's 96 dots per inch.
px() { echo $(( ($1 + 7) / 15 )); }

# A caption as a pattern that matches only itself ("Uninstall?").
exactly() { printf '^%s$' "$(sed 's/[][\\.*^$?+(){}|]/\\&/g' <<<"$1")"; }
# The X window of a form by its exact caption; waits up to 60 s for it.
window_of() {
  local id
  for _ in $(seq 1 120); do
    id=$(xdotool search --onlyvisible --name "$(exactly "$1")" 2>/dev/null | head -1) || true
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.5
  done
  return 1
}
count_of() { xdotool search --onlyvisible --name "$(exactly "$1")" 2>/dev/null | wc -l; }
gone() {  # waits up to 30 s until no form has the caption
  for _ in $(seq 1 60); do
    [ "$(count_of "$1")" -eq 0 ] && return 0
    sleep 0.5
  done
  return 1
}

# A click at a place of a form's client area given in twips (Wine's X window of a managed
# form is its client area).
click() {
  local win=$1 x=$2 y=$3
  xdotool mousemove --window "$win" "$(px "$x")" "$(px "$y")" click 1
  sleep 1
}
# The centre of a control's place (left, top, width, height), inside a frame at (fx, fy).
click_control() {
  local win=$1 fx=$2 fy=$3 left=$4 top=$5 width=$6 height=$7
  click "$win" $((fx + left + width / 2)) $((fy + top + height / 2))
}
# Check boxes and option buttons are clicked on their box, near their left end.
click_box() {
  local win=$1 fx=$2 fy=$3 left=$4 top=$5 height=$6
  click "$win" $((fx + left + 100)) $((fy + top + height / 2))
}
shot() { sleep 1; import -window root "$out/$1.png"; }

# A form's client area on the screen: "X Y WIDTH HEIGHT" in pixels (xwininfo's; xdotool's
# position counts the window manager's frame twice).
geometry() {
  xwininfo -id "$1" | awk -F: '/Absolute upper-left X/{x=$2} /Absolute upper-left Y/{y=$2} /^ *Width/{w=$2}
                               /^ *Height/{h=$2} END{print x + 0, y + 0, w + 0, h + 0}'
}
check_size() {  # window, form name, client width and height in twips
  local w h
  read -r _ _ w h <<<"$(geometry "$1")"
  [ "$w" = "$(px "$3")" ] && [ "$h" = "$(px "$4")" ] ||
    fail "$2's client area is $w x $h; expected $(px "$3") x $(px "$4")"
}
# A part of a shot as ImageMagick's crop geometry: window, then left, top, width and
# height in twips of its client area.
crop_of() {
  local x y
  read -r x y _ _ <<<"$(geometry "$1")"
  echo "$(px "$4")x$(px "$5")+$((x + $(px "$2")))+$((y + $(px "$3")))"
}
# Pixels of exactly one colour in a part of a shot: shot, crop, colour.
colour_count() {
  convert "$out/$1.png" -crop "$2" +repage -fill black +opaque "$3" -fill white -opaque "$3" \
          -format '%[fx:round(mean*w*h)]' info:
}
distinct_colours() { convert "$out/$1.png" -crop "$2" +repage -format %k info:; }
# Pixels that differ between the same part of two shots.
differing() {
  convert "$out/$1.png" -crop "$3" +repage "$out/crop_a.png"
  convert "$out/$2.png" -crop "$3" +repage "$out/crop_b.png"
  compare -metric AE "$out/crop_a.png" "$out/crop_b.png" null: 2>&1 | cut -d' ' -f1
  rm -f "$out/crop_a.png" "$out/crop_b.png"
}
blue='#0000FF' red='#FF0000'
# A label's text shows in its own colour and never in the other's: shot, crop, colour,
# other colour, what it is.
check_colour() {
  local have wrong
  have=$(colour_count "$1" "$2" "$3")
  wrong=$(colour_count "$1" "$2" "$4")
  [ "$have" -ge 5 ] && [ "$wrong" -eq 0 ] ||
    fail "$5 shows $have pixels of its colour $3 and $wrong of $4"
}
close_form() {  # the window manager's close, as the keyboard's close command
  xdotool windowactivate --sync "$1" key alt+F4 2>/dev/null || xdotool key alt+F4
  sleep 1
}

start_launcher() {
  (cd "$game" && exec "$wine" "Tessaral Launcher.exe" > "$out/launcher.log" 2>&1) &
  launcher_pid=$!
  main=$(window_of "Vexmoor: Tessaral") || { fail "the main window did not appear"; return 1; }
  sleep 2
}
launcher_ended() {  # waits up to 30 s for the launcher's process to end
  for _ in $(seq 1 60); do
    kill -0 "$launcher_pid" 2>/dev/null || return 0
    sleep 0.5
  done
  return 1
}

rm -rf "$game"
mkdir -p "$game"
cp "$launcher_exe" "$game/Tessaral Launcher.exe"
cp "$standin_exe" "$game/tessaral.exe"
cp "$standin_exe" "$game/Tessaral_uninst.exe"

echo "== Main"
start_launcher
shot main
check_size "$main" Main 5190 6615
# The title picture (340 x 269, inside the box's one-pixel border): a drawing of many
# colours, not an empty box.
logo=$(crop_of "$main" 90 90 5100 4035)
[ "$(distinct_colours main "$logo")" -ge 200 ] ||
  fail "the title picture's box shows $(distinct_colours main "$logo") colours"

echo "== Options, its hints, changes and OK"
click_control "$main" 0 0 0 4680 5175 495
options=$(window_of "Tessaral Display Options") || fail "Options did not open"
shot options
check_size "$options" Options 5055 8130
# The main window takes no input while Options is shown: its Exit does nothing.
click_control "$main" 0 0 0 6120 5175 495
kill -0 "$launcher_pid" 2>/dev/null || fail "Exit worked through the modal Options dialog"
# The hints in OpenGL mode: each "?" button (its frame's place + its own), 375 x 375.
# With each, its client size; its labels are blue.
for hint in "About OpenGL mode:120:0:2640:270:4830:1890" "Menu scaling mode:240:840:2400:990:4755:1035" \
            "'Movie skip' patch:120:5400:4080:240:4830:1860" "Webscoreboard:120:6240:4080:240:4770:1260"; do
  IFS=: read -r caption fx fy bx by hw hh <<<"$hint"
  click_control "$options" "$fx" "$fy" "$bx" "$by" 375 375
  h=$(window_of "$caption") || { fail "the hint \"$caption\" did not open"; continue; }
  name="hint_$(tr -c 'A-Za-z0-9\n' _ <<<"$caption")"
  shot "$name"
  check_size "$h" "\"$caption\"" "$hw" "$hh"
  check_colour "$name" "$(crop_of "$h" 0 0 "$hw" "$hh")" "$blue" "$red" "the text of \"$caption\""
  close_form "$h"
  gone "$caption" || fail "the hint \"$caption\" did not close"
done
# DirectX: the z-buffer panel with its hint, then 32 bits, 1024 x 768, both check boxes.
click_box "$options" 120 0 3240 360 255
click_box "$options" 240 720 120 600 345
click_control "$options" 240 720 1800 550 375 375
if h=$(window_of "32 bits z-buffer mode"); then
  shot hint_32_bits_z_buffer_mode
  check_size "$h" "\"32 bits z-buffer mode\"" 4680 1185
  check_colour hint_32_bits_z_buffer_mode "$(crop_of "$h" 120 120 4455 735)" "$blue" "$red" LabelZbuffer
  check_colour hint_32_bits_z_buffer_mode "$(crop_of "$h" 120 840 4335 255)" "$red" "$blue" LabelZbufferWarning
  close_form "$h"
else
  fail "the 32-bit hint did not open"
fi
shot options_directx
click_box "$options" 3120 840 360 840 270
click_box "$options" 120 2760 240 360 270
click_box "$options" 120 5400 270 330 255
click_control "$options" 0 0 120 7560 1335 495
gone "Tessaral Display Options" || fail "OK did not hide Options"
want_ext=$'4,1024,1,2500,50,1,0,""\r'
[ "$(cat "$game/ts_options.cfg" 2>/dev/null)" = "$want_ext" ] ||
  fail "ts_options.cfg after DirectX is \"$(cat -A "$game/ts_options.cfg" 2>/dev/null)\""
[ ! -e "$game/tess_ogl.cfg" ] || fail "DirectX wrote tess_ogl.cfg"
# Again: OpenGL, full screen with the enhanced starfields as the dialog starts without
# tess_ogl.cfg; the plug-in's file follows the dialog.
click_control "$main" 0 0 0 4680 5175 495
options=$(window_of "Tessaral Display Options") || fail "Options did not open again"
click_box "$options" 120 0 240 360 255
shot options_opengl
click_control "$options" 0 0 120 7560 1335 495
gone "Tessaral Display Options" || fail "OK did not hide Options the second time"
want_ext=$'5,640,1,2500,50,1,0,""\r'
[ "$(cat "$game/ts_options.cfg" 2>/dev/null)" = "$want_ext" ] ||
  fail "ts_options.cfg after OpenGL is \"$(cat -A "$game/ts_options.cfg" 2>/dev/null)\""
want_gl=$(printf 'width 1024\r\nheight 768\r\nfullscreen "TRUE"\r\nfastScaling "FALSE"\r\nscaleBackground "TRUE"\r\nmaxAnisotropy 4\r\nFSAASamples 0\r\nstarbox "TRUE"\r\ntreFileName "TESS_OGL.tre"\r\n_')
[ "$(cat "$game/tess_ogl.cfg" 2>/dev/null; echo _)" = "$want_gl" ] ||
  fail "tess_ogl.cfg is \"$(cat -A "$game/tess_ogl.cfg" 2>/dev/null)\""

echo "== Trouble and its topics"
click_control "$main" 0 0 0 5160 5175 495
help=$(window_of "Tessaral Help and Trouble-shooting") || fail "Trouble did not open"
shot trouble_running
check_size "$help" Trouble 8040 6255
check_colour trouble_running "$(crop_of "$help" 5280 240 2655 1695)" "$blue" "$red" "the link labels"
# Each link label, clicked near its right-aligned caption's end; each shows a text of its
# own in the frames' place.
topic_area=$(crop_of "$help" 120 120 5055 6015)
shown=(trouble_running)
for topic in "qcr:6600:600:1335" "options:6120:960:1815" "sim:5280:1320:2655" "trouble:6000:1680:1935"; do
  IFS=: read -r name left top width <<<"$topic"
  click "$help" $((left + width - 300)) $((top + 127))
  shot "trouble_$name"
  for before in "${shown[@]}"; do
    [ "$(differing "$before" "trouble_$name" "$topic_area")" != 0 ] ||
      fail "the help viewer shows the same in $before.png and trouble_$name.png"
  done
  shown+=("trouble_$name")
done
click_control "$help" 0 0 6720 5520 1215 615
gone "Tessaral Help and Trouble-shooting" || fail "Done did not hide Trouble"
# It opens again on the topic shown last, as it was left.
click_control "$main" 0 0 0 5160 5175 495
if help=$(window_of "Tessaral Help and Trouble-shooting"); then
  shot trouble_again
  [ "$(differing trouble_trouble trouble_again "$(crop_of "$help" 120 120 5055 6015)")" = 0 ] ||
    fail "the help viewer did not reopen on the troubleshooting topic as it was left"
  click_control "$help" 0 0 6720 5520 1215 615
else
  fail "Trouble did not open again"
fi

echo "== Uninstall: No, then Yes"
click_control "$main" 0 0 0 5640 5175 495
confirm=$(window_of "Uninstall?") || fail "UninstConfirm did not open"
shot uninst_confirm
check_size "$confirm" UninstConfirm 3690 1245
click_control "$confirm" 0 0 2040 720 975 375
gone "Uninstall?" || fail "No did not hide UninstConfirm"
[ ! -e "$game/started.txt" ] || fail "No started something: $(cat "$game/started.txt")"
click_control "$main" 0 0 0 5640 5175 495
confirm=$(window_of "Uninstall?") || fail "UninstConfirm did not open again"
click_control "$confirm" 0 0 480 720 975 375
gone "Uninstall?" || fail "Yes did not hide UninstConfirm"
sleep 3
grep -q '^Tessaral_uninst.exe minimised args=\[\]' "$game/started.txt" 2>/dev/null ||
  fail "the uninstaller was not started minimised: $(cat "$game/started.txt" 2>/dev/null)"
kill -0 "$launcher_pid" 2>/dev/null || fail "the launcher ended with the uninstaller's start"

echo "== Play"
click_control "$main" 0 0 0 4200 5175 495
launcher_ended || fail "the launcher still runs after Play"
sleep 2
grep -q '^tessaral.exe normal args=\[\]' "$game/started.txt" 2>/dev/null ||
  fail "the game was not started in a normal window: $(cat "$game/started.txt" 2>/dev/null)"
echo "started: $(tr -d '\r' < "$game/started.txt" | paste -sd ';')"

echo "== Play without tessaral.exe"
rm -f "$game/tessaral.exe" "$game/started.txt"
start_launcher
click_control "$main" 0 0 0 4200 5175 495
for _ in $(seq 1 60); do [ "$(count_of "Vexmoor: Tessaral")" -ge 2 ] && break; sleep 0.5; done
[ "$(count_of "Vexmoor: Tessaral")" -ge 2 ] || fail "no message for the missing game"
shot play_failed
kill -0 "$launcher_pid" 2>/dev/null || fail "the launcher ended on a failed start"
xdotool key Return
sleep 2
[ "$(count_of "Vexmoor: Tessaral")" -eq 1 ] || fail "the message did not close"
click_control "$main" 0 0 0 6120 5175 495
launcher_ended || fail "Exit did not end the launcher"
[ ! -e "$game/started.txt" ] || fail "something was started: $(cat "$game/started.txt")"

echo "screenshots in $out:"
ls "$out"/*.png | xargs -n1 basename | paste -sd ' '
echo "$failures failure(s)"
[ "$failures" -eq 0 ]
