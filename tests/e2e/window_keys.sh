#!/usr/bin/env bash
# Keys typed into the real window reach read_key, key_down and read_port with the right
# codes; a held key repeats in read_key but is queued once as a scan code; keys held when
# the window loses the keyboard come up.
source "$(dirname "$0")/desktop/lib.sh"

start_probe keys
wait_log ready
id=$(find_window '^Untitled$')
focus "$id"

# One tap at a time: each shows up in read_key and as press and release scan codes.
tap() {
  xdotool key "$1"
  wait_log "key $2"
}
tap a "97"
tap shift+a "65"
tap Up "0 72"
tap Down "0 80"
tap Left "0 75"
tap Right "0 77"
tap Escape "27"
tap Return "13"
tap space "32"
tap r "114"
tap 1 "49"
tap BackSpace "8"

# Held keys: key_down while held, by character code or scan code x 256.
hold() {
  xdotool keydown "$1"
  wait_log "down $2"
  xdotool keyup "$1"
  wait_log "up $2"
}
hold a 97
hold Up 18432
hold Down 20480
hold Left 19200
hold Right 19712
hold space 32

# Held past the repeat delay: several typed keys, one scan code press and one release.
before=$(grep -c '^port 44$' "$LOG" || true)
xdotool keydown z
sleep 1.2
xdotool keyup z
wait_log "up 122"
repeats=$(grep -cx 'key 122' "$LOG" || true)
[ "$repeats" -gt 1 ] || fail "a held key typed $repeats time(s); it should repeat"
presses=$(grep -c '^port 44$' "$LOG" || true)
[ $((presses - before)) = 1 ] || fail "a held key queued its scan code $((presses - before)) times"

# A key that types a character off the US layout (here e acute, on a key xdotool maps for
# the moment) has no scan code; it goes down and comes up again all the same.
xdotool key eacute
wait_log "key 233"
tap a "97"  # comes after the release of e acute
downs=$(grep -cx 'down 233' "$LOG" || true)
ups=$(grep -cx 'up 233' "$LOG" || true)
[ "$downs" = "$ups" ] || fail "e acute went down $downs time(s) and came up $ups time(s)"

# Keys held while another window takes the keyboard come up at once, as if released: their
# releases are queued (Space's re-arms the fire latch), and letting them go in the other
# window changes nothing more, nor does coming back.
count() { grep -cxF -- "$1" "$LOG" || true; }
wait_count() {  # LINE N: until the probe has logged the line N times
  local deadline=$((SECONDS + 15))
  until [ "$(count "$1")" -ge "$2" ]; do
    [ $SECONDS -lt $deadline ] || fail "the probe logged '$1' $(count "$1") time(s), not $2"
    sleep 0.05
  done
}
stdbuf -oL xev -name "Other Window" -geometry 200x100+700+0 -event keyboard >"$WORK/xev.out" 2>&1 &
XEV=$!
KX_RUNNING+=("$XEV")
other=$(find_window '^Other Window$')
wait_viewable "$other"
up_downs=$(count "down 18432")
ups=$(count "up 18432")
space_downs=$(count "down 32")
space_ups=$(count "up 32")
xdotool keydown Up keydown space
wait_count "down 18432" $((up_downs + 1))
wait_count "down 32" $((space_downs + 1))
focus "$other"
wait_count "up 18432" $((ups + 1))
wait_count "up 32" $((space_ups + 1))
xdotool keyup Up keyup space
deadline=$((SECONDS + 10))
until grep -A2 '^KeyRelease' "$WORK/xev.out" | grep -q 'keysym 0xff52, Up'; do
  [ $SECONDS -lt $deadline ] || fail "Up was not let go in the other window: $(cat "$WORK/xev.out")"
  sleep 0.05
done
focus "$id"
a_ups=$(count "port 158")
xdotool key a
wait_count "port 158" $((a_ups + 1))
[ "$(count "down 18432")" = $((up_downs + 1)) ] || fail "Up went down again without a press"
[ "$(count "up 18432")" = $((ups + 1)) ] || fail "Up came up $(( $(count "up 18432") - ups )) times"
kill "$XEV"
wait "$XEV" 2>/dev/null || true

# The scan-code queue in order: 129 at start, then each press and its release (+128); the
# keys that came up with the loss of focus in the order of their X key codes (Space, Up).
want="129 30 158 30 158 72 200 80 208 75 203 77 205 1 129 28 156 57 185 19 147 2 130 14 142"
want="$want 30 158 72 200 80 208 75 203 77 205 57 185 44 172 30 158 72 57 185 200 30 158"
got=$(grep '^port ' "$LOG" | cut -d' ' -f2 | tr '\n' ' ' | sed 's/ $//')
[ "$got" = "$want" ] || fail "scan codes were '$got', expected '$want'"

# Where the keyboard follows the pointer (focus on the root window, as without a window
# manager), a key held as the pointer leaves the window comes up at once: its release
# goes to whatever window is under the pointer now.
root=$(xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')
xdotool windowfocus "$root"
geometry "$id"
xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
up_downs=$(count "down 18432")
ups=$(count "up 18432")
xdotool keydown Up
wait_count "down 18432" $((up_downs + 1))
[ "$(count "up 18432")" = "$ups" ] || fail "Up came up while the pointer was over the window"
xdotool mousemove --sync $((X + WIDTH + 50)) $((Y + HEIGHT + 50))
wait_count "up 18432" $((ups + 1))
xdotool keyup Up

"$WM_CLOSE" "$id"
wait_exit
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"
echo "window_keys: ok"
