#!/usr/bin/env bash
# The window's names, its class, its built-in icon and an icon from an image reach the
# window system: a title names the minimised window too.
source "$(dirname "$0")/desktop/lib.sh"

icon_words() {  # the first N numbers of the window's _NET_WM_ICON
  xprop -id "$1" -f _NET_WM_ICON 32c _NET_WM_ICON | sed 's/^[^=]*= //' | tr -d ' ' | cut -d, -f1-"$2"
}
# prop ID NAME: the property's value as xprop prints it after " = "
prop() {
  xprop -id "$1" "$2" | sed -n 's/^[^=]* = //p'
}
# names ID WANT: the title and both icon names are WANT.
names() {
  local p
  for p in WM_NAME WM_ICON_NAME _NET_WM_ICON_NAME; do
    [ "$(prop "$1" "$p")" = "\"$2\"" ] || fail "$p is $(prop "$1" "$p"), not \"$2\""
  done
}
class='"kx_window_probe", "Korvanthex"'

start_probe window
wait_log untitled
id=$(find_window '^Untitled$')
[ "$(prop "$id" WM_CLASS)" = "$class" ] || fail "WM_CLASS is '$(prop "$id" WM_CLASS)', not '$class'"
[ "$(prop "$id" WM_ICON_NAME)" = '"Untitled"' ] || fail "WM_ICON_NAME is $(prop "$id" WM_ICON_NAME) at start"

focus "$id"
xdotool key a
wait_log "builtin icon"
deadline=$((SECONDS + 10))
until [ "$(icon_words "$id" 2)" = "16,16" ]; do
  [ $SECONDS -lt $deadline ] || fail "the built-in icon is not set: $(icon_words "$id" 4)"
  sleep 0.05
done
names "$id" "Korvanthex Probe"
xprop -id "$id" _NET_WM_ICON_NAME | grep -q '^_NET_WM_ICON_NAME(UTF8_STRING) = ' ||
  fail "_NET_WM_ICON_NAME is not UTF-8 text: $(xprop -id "$id" _NET_WM_ICON_NAME)"
[ "$(prop "$id" WM_CLASS)" = "$class" ] || fail "WM_CLASS is '$(prop "$id" WM_CLASS)' after the title"
# The built-in icon comes as 16x16 and 32x32, with a clear corner.
n=$(xprop -id "$id" -f _NET_WM_ICON 32c _NET_WM_ICON | sed 's/^[^=]*= //' | tr ',' '\n' | wc -l)
[ "$n" = $((2 + 256 + 2 + 1024)) ] || fail "the built-in icon has $n words"
[ "$(icon_words "$id" 3 | cut -d, -f3)" = 0 ] || fail "the icon's corner is not clear"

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
