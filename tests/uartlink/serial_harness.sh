#!/usr/bin/env bash
# Runs the serial transport's Windows test under Wine with real COM ports: each COM port is
# one end of a socat pty pair, the test plays the unit on the other end.
#   serial_harness.sh test.exe [args...]
# Environment (set by CMake): KN_SERIAL_PREFIX, the Wine prefix of this test alone (its
# registry and wineserver are changed and restarted here, which must not disturb other
# tests); KN_SERIAL_DIR, where the pty links and the request folder live; KN_SERIAL_PORTS,
# the COM numbers.
#
# Wine maps "COMn" to a device only from HKLM\Software\Wine\Ports, and only when its
# wineserver starts (it then also lists the port in HARDWARE\DEVICEMAP\SERIALCOMM). So the
# ports are registered once per prefix, then the wineserver is restarted. The pty links are
# stable paths, so a restarted socat pair needs no new registration.
#
# The test asks for a pair to be dropped (its pty closed, as when a unit is unplugged) or
# made again by creating ctl/drop-N or ctl/make-N; the request file is removed when done.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
exe=$1
shift
prefix=${KN_SERIAL_PREFIX:?}
dir=${KN_SERIAL_DIR:?}
ports=(${KN_SERIAL_PORTS:?})
wine_run=("$top/tools/wine-run" --prefix "$prefix")

mkdir -p "$dir/ctl"
rm -f "$dir"/ctl/* "$dir"/com* "$dir"/unit*

declare -A pair
start_pair() {
  local n=$1
  socat pty,raw,echo=0,link="$dir/com$n" pty,raw,echo=0,link="$dir/unit$n" 2>/dev/null &
  pair[$n]=$!
  for _ in $(seq 100); do
    [ -e "$dir/com$n" ] && [ -e "$dir/unit$n" ] && return 0
    sleep 0.02
  done
  echo "serial_harness: socat pair $n did not come up" >&2
  return 1
}
drop_pair() {
  local n=$1 pid=${pair[$1]:-}
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  pair[$n]=
}
cleanup() {
  for n in "${ports[@]}"; do drop_pair "$n"; done
}
trap cleanup EXIT

for n in "${ports[@]}"; do start_pair "$n"; done

want="${ports[*]} $dir"
if [ "$(cat "$prefix/.kn-serial-ports" 2>/dev/null)" != "$want" ]; then
  reg=$(mktemp --suffix=.reg)
  {
    printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\r\n'
    for n in "${ports[@]}"; do printf '"COM%s"="%s"\r\n' "$n" "$dir/com$n"; done
  } >"$reg"
  "${wine_run[@]}" regedit /S "$reg" >/dev/null 2>&1
  rm -f "$reg"
  WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  WINEPREFIX=$prefix wineserver -w 2>/dev/null || true
  echo "$want" >"$prefix/.kn-serial-ports"
fi

# The wineserver opens the ptys and so takes one as its controlling terminal: closing a
# pair sends it a hang-up, on which it dumps its objects to stderr. Start it quietly first.
WINEPREFIX=$prefix wineserver -p3 >/dev/null 2>&1 || true
"${wine_run[@]}" "$exe" "$@" &
test_pid=$!
while kill -0 "$test_pid" 2>/dev/null; do
  for req in "$dir"/ctl/*; do
    [ -e "$req" ] || continue
    name=$(basename "$req")
    case $name in
      drop-*) drop_pair "${name#drop-}" ;;
      make-*) start_pair "${name#make-}" ;;
    esac
    rm -f "$req"
  done
  sleep 0.05
done
status=0
wait "$test_pid" || status=$?
exit $status
