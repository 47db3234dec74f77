#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
#
#   scripts/test.sh [ctest arguments]             the normal build in build/ (or $BUILD_DIR)
#   scripts/test.sh --sanitize [ctest arguments]  a build with AddressSanitizer (leak check
#                                                 included) and UndefinedBehaviorSanitizer in
#                                                 build-sanitize/ (or $BUILD_DIR); any finding
#                                                 fails its test
#
# Findings inside Debian's libraries are suppressed, each with its reason, in
# scripts/sanitizers.supp, the one suppressions file of all three sanitizers.
#
# KV_WERROR=ON makes every compiler warning an error (.ci/run sets it): a new
# build folder takes it from the environment, one made before is set to it.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"

SANITIZE=0
if [ "${1:-}" = "--sanitize" ]; then
  SANITIZE=1
  shift
fi

"$ROOT/scripts/install-deps.sh"

if [ "$SANITIZE" -eq 0 ]; then
  BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
else
  BUILD_DIR="${BUILD_DIR:-$ROOT/build-sanitize}"
  if [ ! -f "$BUILD_DIR/build.ninja" ]; then
    cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" -DKV_SANITIZE=ON
  fi
  # Each sanitizer reads only entries of its own kinds: the shared file is
  # split by kind (comments stay with nobody).
  SUPP="$ROOT/scripts/sanitizers.supp"
  mkdir -p "$BUILD_DIR"
  grep -E '^(interceptor_via_fun|interceptor_via_lib|odr_violation|interceptor_name):' "$SUPP" \
    >"$BUILD_DIR/asan.supp" || true
  grep -E '^leak:' "$SUPP" >"$BUILD_DIR/lsan.supp" || true
  grep -vE '^(#|$|interceptor_via_fun:|interceptor_via_lib:|odr_violation:|interceptor_name:|leak:|race:|race_top:|called_from_lib:|mutex:|deadlock:|thread:|signal:)' "$SUPP" \
    >"$BUILD_DIR/ubsan.supp" || true
  export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=0:suppressions=$BUILD_DIR/asan.supp"
  export LSAN_OPTIONS="suppressions=$BUILD_DIR/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$BUILD_DIR/ubsan.supp"
fi

if [ -n "${KV_WERROR:-}" ] && [ -f "$BUILD_DIR/CMakeCache.txt" ] &&
  ! grep -qx "KV_WERROR:BOOL=$KV_WERROR" "$BUILD_DIR/CMakeCache.txt"; then
  cmake -S "$ROOT" -B "$BUILD_DIR" -DKV_WERROR="$KV_WERROR" >/dev/null
fi

if [ "$SANITIZE" -eq 1 ] && [ -n "${KV_SANITIZE_TARGETS:-}" ]; then
  # shellcheck disable=SC2086
  cmake --build "$BUILD_DIR" -j "$(nproc)" --target $KV_SANITIZE_TARGETS
  cd "$BUILD_DIR"
  # Only the tests whose program was built run (by number).
  ctest --show-only=json-v1 >tests.json
  python3 - tests.json >tests-built.txt <<'EOF_PY'
import json, os, sys
tests = json.load(open(sys.argv[1]))["tests"]
def program(command):
    # A program run inside its own namespace is the runner's first argument.
    if command[0].endswith("netns-run.sh") and len(command) > 1:
        return command[1]
    return command[0]
built = [str(i + 1) for i, t in enumerate(tests) if t.get("command") and os.path.isfile(program(t["command"]))]
if built:
    print(",".join([built[0], built[0], "1"] + built[1:]))
EOF_PY
  if [ ! -s tests-built.txt ]; then
    echo "test.sh: no test of $KV_SANITIZE_TARGETS is built" >&2
    exit 1
  fi
  ctest --output-on-failure -j "$(nproc)" -I tests-built.txt "$@"
  exit 0
fi
BUILD_DIR="$BUILD_DIR" "$ROOT/scripts/build.sh"
cd "$BUILD_DIR"
ctest --output-on-failure -j "$(nproc)" "$@"
