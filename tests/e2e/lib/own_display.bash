# A display of the test's own, for tests that run a window manager: it must not change what
# the other tests see on the shared one. Sourced after common.bash; what it starts ends with
# the script (KX_RUNNING).

# own_display: starts an Xvfb of its own on a free display number and exports DISPLAY for it.
own_display() {
  local n=""
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$T/display" >"$T/xvfb.log" 2>&1 &
  KX_RUNNING+=("$!")
  for _ in $(seq 1 100); do
    n=$(head -n 1 "$T/display" 2>/dev/null || true)
    [ -n "$n" ] && xdpyinfo -display ":$n" >/dev/null 2>&1 && break
    n=""
    sleep 0.1
  done
  [ -n "$n" ] || fail "the test's own Xvfb did not start: $(cat "$T/xvfb.log")"
  export DISPLAY=":$n"
}

# start_openbox: runs openbox on DISPLAY, its output in $T/openbox.log, and waits until it
# manages the screen.
start_openbox() {
  local deadline=$((SECONDS + 15))
  command -v openbox >/dev/null || fail "openbox is not installed"
  openbox --sm-disable >"$T/openbox.log" 2>&1 &
  KX_RUNNING+=("$!")
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    [ $SECONDS -lt $deadline ] || fail "openbox did not start"
    sleep 0.1
  done
}
