#!/usr/bin/env bash
# The window's title, its built-in icon and an icon from an image reach the window system.
source "$(dirname "$0")/desktop/lib.sh"

icon_words() {  # the first N numbers of the window's _NET_WM_ICON
  xprop -id "$1" -f _NET_WM_ICON 32c _NET_WM_ICON | sed 's/^[^=]*= //' | tr -d ' ' | cut -d, -f1-"$2"
}

start_probe window
wait_log "builtin icon"
id=$(find_window '^Korvanthex Probe$')
deadline=$((SECONDS + 10))
until [ "$(icon_words "$id" 2)" = "16,16" ]; do
  [ $SECONDS -lt $deadline ] || fail "the built-in icon is not set: $(icon_words "$id" 4)"
  sleep 0.05
done
# The built-in icon comes as 16x16 and 32x32, with a clear corner.
n=$(xprop -id "$id" -f _NET_WM_ICON 32c _NET_WM_ICON | sed 's/^[^=]*= //' | tr ',' '\n' | wc -l)
[ "$n" = $((2 + 256 + 2 + 1024)) ] || fail "the built-in icon has $n words"
[ "$(icon_words "$id" 3 | cut -d, -f3)" = 0 ] || fail "the icon's corner is not clear"

focus "$id"
xdotool key a
wait_log "image icon"
# An 8x4 image: pixel (x, y) is red x*32, green y*64, blue 7, opaque.
want="8,4,$((0xFF000007)),$((0xFF200007)),$((0xFF400007))"
deadline=$((SECONDS + 10))
until [ "$(icon_words "$id" 5)" = "$want" ]; do
  [ $SECONDS -lt $deadline ] || fail "the image icon is '$(icon_words "$id" 5)', expected '$want'"
  sleep 0.05
done
"$WM_CLOSE" "$id"
wait_exit
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"
echo "window_title_icon: ok"
