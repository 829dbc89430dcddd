#!/usr/bin/env bash
# The real kelvoran.exe, unpacked as from the zip and run under Wine on a virtual X display
# as a user runs it: it starts with the settings of an older version (the search folder
# written in CP932), lists a folder with Japanese names, converts every drawing in it into
# an output folder where one output cannot be written, names that file in its failure box,
# and the outputs match the Linux command line's byte for byte. It then ends by Ctrl+Q and
# writes its settings back beside itself (a portable install).
# Usage: windows_window_test.sh WINEPREFIX BUILD_DIR LINUX_BUILD [PICTURES]
# PICTURES: a folder where pictures of the screen are saved at each step, to look at;
# with KEEP=1 the scratch folder (drawings, outputs, the program and its log) is kept.
# Exits 77 (skipped) when there is no Linux build, virtual display or X tool to run it with.
set -u
# Wine maps file names through the locale's character set: a UTF-8 one for the Japanese
# names, whatever the caller has (none at all on a minimal machine).
export LC_ALL=C.UTF-8
unset LANGUAGE
prefix="$(realpath -m "$1")" build="$2" linux_build="$3" pictures="${4:-}"
linux_pack="$linux_build/src/cli/kelvoran-pack"
generate="$linux_build/tools/make-large-drawing"
if [ ! -x "$linux_pack" ] || [ ! -x "$generate" ]; then
  echo "skipped: no Linux build at $linux_build to compare with (build it first)"
  exit 77
fi
for tool in Xvfb xdotool xclip xwd iconv wrestool; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is missing (scripts/setup-windows.sh --wine installs it)"
    exit 77
  fi
done

work="$(mktemp -d "${TMPDIR:-/tmp}/kelvoran-wine-window.XXXXXX")"
xvfb_pid="" program_pid=""
finish() {
  [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null
  WINEPREFIX="$prefix" wineserver -k 2>/dev/null
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null
  [ -n "${KEEP:-}" ] || rm -rf "$work"
}
trap finish EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
shot=0
picture() {
  [ -n "$pictures" ] || return 0
  mkdir -p "$pictures"
  shot=$((shot + 1))
  sleep 2  # a window just shown is painted a moment later
  xwd -root -silent >"$pictures/$(printf '%02d' $shot)-$1.xwd" 2>/dev/null
  # A message box by itself too: without a compositor, the root's picture may show a
  # window of another depth as black.
  [ -z "${box:-}" ] || xwd -id "$box" -silent >"$pictures/$(printf '%02d' $shot)-$1-box.xwd" 2>/dev/null
}
die() {
  echo "FAIL: $*"
  picture "failed"
  exit 1
}

# The Wine prefix of this test alone: a program with a window, and the fonts below.
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -e "$prefix/.kelvoran-ready" ]; then
  mkdir -p "$prefix"
  (unset DISPLAY; wineboot --init && wineserver -w) >"$prefix.log" 2>&1 || { cat "$prefix.log"; exit 1; }
  # Wine has none of Windows' Japanese faces: the window's MS Gothic pair and the faces
  # that Wine draws its own title bars and boxes with are mapped to the IPA Gothic faces,
  # as a Japanese Windows would have them. A set-up of the test machine, not of the program.
  cat >"$work/fonts.reg" <<'EOF'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"MS Gothic"="IPAGothic"
"MS PGothic"="IPAPGothic"
"MS UI Gothic"="IPAPGothic"
"MS Shell Dlg"="IPAPGothic"
"MS Shell Dlg 2"="IPAPGothic"
"Tahoma"="IPAPGothic"
EOF
  (unset DISPLAY; wine regedit "$work/fonts.reg" && wineserver -w) >>"$prefix.log" 2>&1 || { cat "$prefix.log"; exit 1; }
  touch "$prefix/.kelvoran-ready"
fi
# The virtual display, before any Wine program of the session: the first one starts the
# session's desktop process, which draws every later window on the display it was given.
display=""
for n in $(seq 90 120); do
  if [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || die "no free display number"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY="$display"
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.2; done
winpath() { winepath -w "$1" 2>/dev/null; }

# The program as the zip unpacks it, in a folder of its own: the settings go beside it.
program_folder="$work/Kelvoran"
cmake --install "$build" --prefix "$program_folder" >/dev/null || die "cannot install the zip's content"
[ -e "$program_folder/kelvoran.exe" ] || die "no kelvoran.exe in the zip's content"
# Explorer's icon for the program: a group icon in its resources, the first one.
wrestool -l --type=14 "$program_folder/kelvoran.exe" 2>/dev/null | grep -q 'name=1 ' ||
  fail "kelvoran.exe has no icon for Explorer"

# Six everyday drawings of all four formats in a folder with Japanese names (ソ and 表 end
# in the byte 0x5C in Shift-JIS, as '\' does); the output of one of them cannot be
# written: a folder stands at its name.
"$generate" --typical 6 "$work/flat" >/dev/null || die "cannot generate the drawings"
source_folder="$work/図面/ソ連 表示"
mkdir -p "$source_folder" "$work/linux" "$work/出力"
names=()
i=0
for f in "$work/flat"/*; do
  names+=("図面ソ$i.${f##*.}")
  mv "$f" "$source_folder/${names[$i]}"
  i=$((i + 1))
done
rm -rf "$work/flat"
blocked="${names[3]}"
mkdir -p "$work/出力/$blocked/中"
"$linux_pack" -q -o "$work/linux" "$source_folder" >/dev/null 2>&1
[ "$(ls "$work/linux" | wc -l)" -eq 6 ] || die "the Linux build did not convert the six drawings"
sums_before="$(cd "$source_folder" && sha256sum -- *)"

# The settings of an older version: the search folder in CP932, the output folder in
# UTF-8; the window at a known place, the tree pane 160 pixels wide, *.JW? listed.
{
  printf '[Form]\r\nF1_X=0\r\nF1_Y=0\r\nF1_W=760\r\nF1_H=540\r\n[Comp]\r\nF1P1=160\r\n'
  printf '[Set]\r\nFLD1=%s\r\n' "$(winpath "$work/図面")\\" | iconv -f UTF-8 -t CP932
  printf 'FLD2=%s\r\nFTYP=1\r\n' "$(winpath "$work/出力")\\"
} >"$program_folder/kelvoran.ini"


# The windows of the program, one per line: the main window and any message box.
windows() { xdotool search --onlyvisible --name '^Kelvoran' 2>/dev/null; }
count_windows() { windows | grep -c .; }
wait_windows() {  # COUNT SECONDS: until COUNT windows show
  local deadline=$((SECONDS + $2))
  while [ $SECONDS -lt $deadline ]; do
    [ "$(count_windows)" -eq "$1" ] && return 0
    sleep 0.3
  done
  return 1
}
seen=""
new_box() {  # SECONDS: until a window shows that was not seen before; its id in $box
  local deadline=$((SECONDS + $1)) w
  while [ $SECONDS -lt $deadline ]; do
    for w in $(windows); do
      case " $seen " in *" $w "*) ;; *) box=$w; seen="$seen $w"; sleep 1; return 0 ;; esac
    done
    sleep 0.3
  done
  return 1
}
key() { xdotool key --clearmodifiers "$@"; sleep 0.4; }

(cd "$program_folder" && exec wine kelvoran.exe) </dev/null >"$work/program.log" 2>&1 &
program_pid=$!
wait_windows 1 120 || die "the window did not show within two minutes"
main="$(windows | head -n 1)"
seen="$main"
sleep 2
picture "started"

# The client area's place within the X window (Wine draws the frame and title itself
# when no window manager runs); the controls' places are fixed within it.
eval "$(xdotool getwindowgeometry --shell "$main")"
client_x=0 client_y=0
if [ "$WIDTH" -gt 760 ]; then client_x=$(((WIDTH - 760) / 2)); fi
if [ "$HEIGHT" -gt 540 ]; then client_y=$((HEIGHT - 540 - client_x)); fi
click() { xdotool mousemove --window "$main" $((client_x + $1)) $((client_y + $2)) click 1; sleep 0.5; }

# F5 builds the tree of the remembered search folder; Home and Down go to its first
# folder, whose drawings the list then shows; Ctrl+A in the list selects them all.
key F5
click 80 300
key Home
key Down
sleep 1
click 420 300
key ctrl+a
picture "listed"

# 変換 (the button right of the output folder box), then Yes.
click $((160 + 3 + 445)) 48
new_box 30 || die "no question before the conversion"
picture "asked"
# Qt's own buttons in Japanese, from the zip's translation.
key ctrl+c
sleep 1
case "$(xclip -o -selection clipboard 2>/dev/null)" in
  *変換を開始します*はい*) ;;
  *) fail "the question is not asked with Qt's buttons in Japanese: $(xclip -o -selection clipboard 2>/dev/null)" ;;
esac
key Return
# The failure box, read through the clipboard (Ctrl+C copies a box's texts), then OK.
new_box 180 || die "no box after the conversion"
picture "failure box"
key ctrl+c
sleep 1
box_text="$(xclip -o -selection clipboard 2>/dev/null)"
case "$box_text" in
  *次のファイルを変換できませんでした*"$blocked：保存先に同じ名前のフォルダがあるため、書き込めません。"*) ;;
  *) fail "the failure box does not name $blocked: $box_text" ;;
esac
others=0
for name in "${names[@]}"; do
  [ "$name" = "$blocked" ] || case "$box_text" in *"$name"*) others=$((others + 1)) ;; esac
done
[ $others -eq 0 ] || fail "the failure box names files that were converted: $box_text"
key Return
wait_windows 1 30 || die "the failure box did not close"

# Every other output as the Linux build's, byte for byte; the folder in the way untouched.
for name in "${names[@]}"; do
  [ "$name" = "$blocked" ] && continue
  cmp -s "$work/linux/$name" "$work/出力/$name" || fail "the window's $name differs from the Linux command line's"
done
[ -d "$work/出力/$blocked/中" ] || fail "the folder at the failed output's name was touched"
[ "$(ls "$work/出力" | wc -l)" -eq 6 ] || fail "the output folder holds other files: $(ls "$work/出力")"
[ "$(cd "$source_folder" && sha256sum -- *)" = "$sums_before" ] || fail "a source changed"

# Ctrl+Q asks, and the settings are written back beside the program.
key ctrl+q
new_box 30 || die "no question before ending"
key Return
for _ in $(seq 100); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.3; done
kill -0 "$program_pid" 2>/dev/null && die "the program did not end"
program_pid=""
ini="$program_folder/kelvoran.ini"
grep -q "^FLD2=$(winpath "$work/出力" | sed 's/[\\.]/\\&/g')" "$ini" ||
  fail "the output folder is not in the settings written back: $(cat "$ini")"
[ ! -e "$program_folder/TEMP" ] || fail "the temporary image folder was left beside the program"

[ $failures -eq 0 ] || exit 1
echo "the window under Wine converted the folder as the Linux build does"
