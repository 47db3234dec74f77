#!/usr/bin/env bash
# Builds the fuzz programs of fuzz/ with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) in build-fuzz/ (or $FUZZ_BUILD_DIR) and runs
# each for a while, starting from its seed inputs in fuzz/corpus/<Name>/.
#
#   scripts/fuzz.sh [seconds] [Name...]   default: 60 seconds each, every program
#
# New inputs that the fuzzer finds go to build-fuzz/corpus/<Name>/ (the seeds
# in the repository stay as they are); a crash, leak or time-out stops that
# program, leaves its input in build-fuzz/artifacts/<Name>/ and makes the
# script fail. Keep such an input in fuzz/corpus/<Name>/ once it is fixed.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_DIR="${FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
SECONDS_EACH="${1:-60}"
shift || true
NAMES=("$@")
if [ ${#NAMES[@]} -eq 0 ]; then
  for dir in "$ROOT"/fuzz/corpus/*/; do NAMES+=("$(basename "$dir")"); done
fi

"$ROOT/scripts/install-deps.sh"
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_FUZZ=ON
fi
targets=()
for name in "${NAMES[@]}"; do targets+=("Fuzz$name"); done
cmake --build "$BUILD_DIR" -j "$(nproc)" --target "${targets[@]}"

# The same suppressions as the sanitizer run of the tests (see scripts/test.sh).
SUPP="$ROOT/scripts/sanitizers.supp"
grep -E '^leak:' "$SUPP" >"$BUILD_DIR/lsan.supp" || true
grep -vE '^(#|$|interceptor_via_fun:|interceptor_via_lib:|odr_violation:|interceptor_name:|leak:|race:|race_top:|called_from_lib:|mutex:|deadlock:|thread:|signal:)' "$SUPP" \
  >"$BUILD_DIR/ubsan.supp" || true
export LSAN_OPTIONS="suppressions=$BUILD_DIR/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$BUILD_DIR/ubsan.supp"
# The programs' scratch files are many small writes: memory is quicker than disk.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

failed=()
for name in "${NAMES[@]}"; do
  corpus="$BUILD_DIR/corpus/$name"
  artifacts="$BUILD_DIR/artifacts/$name"
  mkdir -p "$corpus" "$artifacts"
  echo "fuzz: $name for ${SECONDS_EACH} s"
  if ! "$BUILD_DIR/fuzz/Fuzz$name" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" "$ROOT/fuzz/corpus/$name" \
       >"$BUILD_DIR/fuzz-$name.log" 2>&1; then
    echo "fuzz: $name FAILED (log $BUILD_DIR/fuzz-$name.log, input in $artifacts/)"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error)' "$BUILD_DIR/fuzz-$name.log" | head -5 || true
    failed+=("$name")
  else
    grep -E '^stat::number_of_executed_units' "$BUILD_DIR/fuzz-$name.log" || true
  fi
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: failed: ${failed[*]}"
  exit 1
fi
echo "fuzz: every program ran without a finding"
