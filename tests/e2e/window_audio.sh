#!/usr/bin/env bash
# A program with sound opens the audio device before its logic runs; without one it ends
# with exit code 111 and its logic never starts.
source "$(dirname "$0")/desktop/lib.sh"

start_probe audio
wait_exit
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE with OpenAL's null output"
grep -qx 'audio device' "$LOG" || fail "the logic ran without the audio device"

# An output driver that does not exist: no device opens.
ALSOFT_DRIVERS=no-such-driver start_probe audio
wait_exit
[ "$EXIT_CODE" = 111 ] || fail "exit code $EXIT_CODE without an audio device, not 111"
[ ! -s "$LOG" ] || fail "the logic ran without an audio device: $(cat "$LOG")"
no_window '^Untitled$'
echo "window_audio: ok"
