#!/usr/bin/env bash
# Keys typed into the real window reach read_key, key_down and read_port with the right
# codes; a held key repeats in read_key but is queued once as a scan code.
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

# The scan-code queue in order: 129 at start, then each press and its release (+128).
want="129 30 158 30 158 72 200 80 208 75 203 77 205 1 129 28 156 57 185 19 147 2 130 14 142"
want="$want 30 158 72 200 80 208 75 203 77 205 57 185 44 172 30 158"
got=$(grep '^port ' "$LOG" | cut -d' ' -f2 | tr '\n' ' ' | sed 's/ $//')
[ "$got" = "$want" ] || fail "scan codes were '$got', expected '$want'"

"$WM_CLOSE" "$id"
wait_exit
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"
echo "window_keys: ok"
