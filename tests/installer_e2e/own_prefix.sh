#!/usr/bin/env bash
# Runs the installer's end-to-end test in a Wine prefix of its own, which has a CD-ROM drive
# K: (Wine gives such a folder-backed drive no label, so it is not the unit's disc).
#   own_prefix.sh test.exe [args...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
run=$here/../../tools/wine-run
exe=$1
shift
prefix=$(cd "$(dirname "$exe")" && pwd)/wineprefix
"$run" --prefix "$prefix" cmd /c exit >/dev/null 2>&1 || true
disc=$prefix/kn-cdrom
mkdir -p "$disc"
if [ ! -L "$prefix/dosdevices/k:" ]; then
  ln -sfn "$disc" "$prefix/dosdevices/k:"
  "$run" --prefix "$prefix" reg add 'HKLM\Software\Wine\Drives' /v k: /d cdrom /f >/dev/null 2>&1
  WINEPREFIX=$prefix wineserver -w
fi
exec "$run" --prefix "$prefix" "$exe" "$@"
