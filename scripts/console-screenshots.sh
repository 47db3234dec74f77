#!/usr/bin/env bash
# Takes screenshots of the console against the running instance of
# scripts/run.sh: DIR/login.png (the login dialog filled in) and
# DIR/tree.png (the window after the login, the root expanded).
#
#   scripts/console-screenshots.sh [DIR]
#
#   INSTANCE_DIR  (default ./instance) the instance; its admin-password is the
#                 password of the login (read from the file, never passed as
#                 an argument)
#   BUILD_DIR     (default build/) the build whose bin/talvo runs
#   DIR           (default $INSTANCE_DIR/screenshots)
#
# Runs under Xvfb when xvfb-run is there, else on Qt's offscreen platform.
# Exits non-zero when either image is missing.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
INSTANCE_DIR="$(realpath -m "${INSTANCE_DIR:-$ROOT/instance}")"
BUILD_DIR="$(realpath -m "${BUILD_DIR:-$ROOT/build}")"
DIR="$(realpath -m "${1:-$INSTANCE_DIR/screenshots}")"
TALVO="$BUILD_DIR/bin/talvo"
PASSWORD_FILE="$INSTANCE_DIR/admin-password"

if [ ! -x "$TALVO" ]; then
  echo "console-screenshots: $TALVO is missing; build first (scripts/build.sh)" >&2
  exit 1
fi
if [ ! -s "$PASSWORD_FILE" ] || [ ! -f "$INSTANCE_DIR/registry.ini" ]; then
  echo "console-screenshots: no instance in $INSTANCE_DIR; start one with scripts/run.sh --background" >&2
  exit 1
fi
mkdir -p "$DIR"
rm -f "$DIR/login.png" "$DIR/tree.png"
export ORLANI_REGISTRY="$INSTANCE_DIR/registry.ini"

run=("$TALVO" --screenshots="$DIR" --password-file="$PASSWORD_FILE" --login=Administrator)
if command -v xvfb-run >/dev/null; then
  xvfb-run -a -s "-screen 0 1280x800x24" "${run[@]}" || true
else
  QT_QPA_PLATFORM=offscreen "${run[@]}" || true
fi

status=0
for image in login.png tree.png; do
  if [ -s "$DIR/$image" ]; then
    echo "console-screenshots: $DIR/$image"
  else
    echo "console-screenshots: $DIR/$image was not written" >&2
    status=1
  fi
done
exit $status
