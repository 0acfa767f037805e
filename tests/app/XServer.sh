# Sourced by the tests that need a real X server: Xvfb chooses a free
# display number itself (-displayfd), so two servers started at the same
# moment never take the same one, and a window manager (openbox) that has
# announced itself before anything is shown.
#
# start_x_server DIR   starts Xvfb, exports DISPLAY and sets XVFB_PID
#                      (returns 1 when the server does not come up in 10 s)
# start_window_manager DIR   starts openbox with DIR as its home, sets WM_PID
#                      (returns 1 when it does not announce itself in 10 s)
# stop_x_server        ends both
start_x_server() {
  local dir=$1 n=""
  mkfifo "$dir/displayfd" || return 1
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/displayfd" >"$dir/xvfb.log" 2>&1 &
  XVFB_PID=$!
  read -r -t 10 n <"$dir/displayfd"
  rm -f "$dir/displayfd"
  [ -n "$n" ] || { echo "Xvfb did not start:"; cat "$dir/xvfb.log"; return 1; }
  export DISPLAY=":$n"
}

start_window_manager() {
  local dir=$1
  HOME=$dir openbox >"$dir/openbox.log" 2>&1 &
  WM_PID=$!
  # A window shown before the window manager runs is never framed: wait
  # until it announces itself on the root window.
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && return 0
    sleep 0.1
  done
  echo "openbox did not start:"; cat "$dir/openbox.log"
  return 1
}

stop_x_server() {
  kill ${WM_PID:-} ${XVFB_PID:-} 2>/dev/null
  wait ${WM_PID:-} ${XVFB_PID:-} 2>/dev/null
}
