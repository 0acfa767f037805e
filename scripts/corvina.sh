#!/usr/bin/env bash
# Set-up for a fresh Debian 12 machine: installs what is missing, builds, and
# then starts Corvina ("run") or runs every test ("test").
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_PACKAGES=(cmake ninja-build g++ ccache pkg-config qt6-base-dev libgl-dev
  libsqlite3-dev zlib1g-dev libpcre2-dev libcurl4-openssl-dev libgtest-dev libbenchmark-dev
  libatspi2.0-dev libx11-dev nlohmann-json3-dev libidn2-dev libpsl-dev libldns-dev publicsuffix
  adwaita-icon-theme fonts-dejavu-core whois sqlite3 traceroute curl)
# Without a display the window is served over VNC on localhost, in a small
# window manager so that it has a title bar; the browser address capture
# asks the desktop's accessibility bus.
RUN_PACKAGES=(xvfb x11vnc xauth openbox at-spi2-core)
# Tests that start the program under a real X server with a window manager,
# tests that build routes of network namespaces (the route monitor measured
# beside mtr), the DNS tests with name servers of their own (nsd, unbound, a
# zone signed with ldnsutils, answers compared with dig), the HTTP and RDAP
# tests with a web server of their own (openssl makes the RDAP server's
# certificates),
# the browser capture with real browsers in a D-Bus session with the
# accessibility bus, and the Debian package checked with lintian.
TEST_PACKAGES=(xvfb xauth openbox x11-utils xdotool iproute2 libcap2-bin mtr-tiny nsd unbound
  ldnsutils bind9-dnsutils nginx openssl
  chromium firefox-esr at-spi2-core dbus-daemon dpkg-dev lintian)

install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update
  # The servers the tests start themselves (nginx, nsd, unbound) are not
  # started as the system's services: nsd and unbound would both want port
  # 53, and a failed start would fail the installation.
  local policy=/usr/sbin/policy-rc.d own_policy=""
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | "${sudo[@]}" tee "$policy" >/dev/null
    "${sudo[@]}" chmod 755 "$policy"
    own_policy=1
  fi
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y "${missing[@]}" || {
    [ -n "$own_policy" ] && "${sudo[@]}" rm -f "$policy"
    return 1
  }
  [ -n "$own_policy" ] && "${sudo[@]}" rm -f "$policy"
  return 0
}

# Configures and builds the given targets (all when none are given).
build() {
  cmake -S . -B build -G Ninja
  cmake --build build ${1:+--target "$@"}
}

run_without_display() {
  local port=5900 log=build/virtual-display.log n="" fifo
  # Xvfb takes a free display number itself and says which.
  fifo=$(mktemp -u) && mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >"$log" 2>&1 &
  local xvfb=$!
  trap 'kill ${vnc:-} ${wm:-} $xvfb 2>/dev/null || true' EXIT
  read -r -t 10 n <"$fifo" || true
  rm -f "$fifo"
  [ -n "$n" ] || { echo "The virtual display did not start; see $log" >&2; exit 1; }
  local display=":$n"
  DISPLAY="$display" openbox >>"$log" 2>&1 &
  local wm=$!
  x11vnc -display "$display" -localhost -rfbport "$port" -forever -shared -nopw -quiet >>"$log" 2>&1 &
  local vnc=$!
  echo "No display found: Corvina is served over VNC on localhost:$port"
  echo "(connect with a VNC viewer, for example: vncviewer localhost:$port)"
  DISPLAY="$display" ./build/bin/corvina
}

case "${1:-}" in
  run)
    install_missing "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}"
    # Only the program and what it ships: the tests and benchmarks are built
    # by the test command.
    build corvina
    if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
      exec ./build/bin/corvina
    fi
    run_without_display
    ;;
  test)
    install_missing "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    build
    ctest --test-dir build --output-on-failure -j2
    ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
