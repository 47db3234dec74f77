#!/usr/bin/env bash
# Runs clang-tidy (clang-tidy 14, the checks of .clang-tidy) over the C++
# files of a change, with the compile commands of a build.
#
#   scripts/tidy.sh [--all] [file...]
#
#   (no option)  the files of the change; fails when clang-tidy reports anything
#   --all        every source file of the build instead (takes a while)
#   file...      just these files
#
# What "the change" is: see scripts/changed-files.sh (the files changed since
# $KV_CHANGE_BASE, else since HEAD's first parent). A changed .cpp is checked
# as it is compiled; a changed header through one source file of the build
# that includes it; a file whose change is layout only is passed over (so the
# one commit that formats the tree costs nothing here). Findings are reported
# in the checked source files and in the changed headers only, so a change
# never fails for a file outside it.
# Generated files, third-party code and the soapcpp2 input headers are never
# checked.
#
# The build folder is $BUILD_DIR (default build/); it must have been built
# (compile_commands.json and the generated headers): scripts/test.sh or
# scripts/build.sh does that. $TIDY_JOBS clang-tidy processes run at once
# (default: the number of processors).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"
# shellcheck source=changed-files.sh
source "$ROOT/scripts/changed-files.sh"

ALL=0
FILES=()
for arg in "$@"; do
  case "$arg" in
    --all) ALL=1 ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "tidy.sh: unknown option $arg" >&2; exit 2 ;;
    *) FILES+=("$arg") ;;
  esac
done

BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
JOBS="${TIDY_JOBS:-$(nproc)}"
DB="$BUILD_DIR/compile_commands.json"
if [ ! -f "$DB" ]; then
  echo "tidy.sh: $DB is missing: build first (scripts/build.sh)" >&2
  exit 2
fi
first_of() {
  for candidate in "$@"; do
    if command -v "$candidate" >/dev/null; then echo "$candidate"; return; fi
  done
}
TIDY="$(first_of clang-tidy-14 clang-tidy)"
RUNNER="$(first_of run-clang-tidy-14 run-clang-tidy)"
# A fresh machine gets them from the project's package list.
if [ -z "$TIDY" ] || [ -z "$RUNNER" ]; then
  "$ROOT/scripts/install-deps.sh" >&2
  TIDY="$(first_of clang-tidy-14 clang-tidy)"
  RUNNER="$(first_of run-clang-tidy-14 run-clang-tidy)"
fi
if [ -z "$TIDY" ] || [ -z "$RUNNER" ]; then
  echo "tidy.sh: clang-tidy is not installed (scripts/install-deps.sh installs it)" >&2
  exit 2
fi

# Our source folders: what the header filter of a whole run lets through
# (never the build folders, where the generated code is).
OWN_DIRS="Talvos|Talvo|agent|evhost|EvhostDb|platform|shared|tools|plugins|testsupport|bench|fuzz"

regex_escape() { sed 's/[][\\.*^$+?(){}|]/\\&/g'; }

if [ "$ALL" -eq 1 ] && [ ${#FILES[@]} -eq 0 ]; then
  sources_regex="^$(printf '%s' "$ROOT" | regex_escape)/($OWN_DIRS)/"
  header_regex="$sources_regex"
else
  if [ ${#FILES[@]} -eq 0 ]; then
    mapfile -t FILES < <(kv_changed_files)
    # A file whose change is layout only (it reads the same without blanks and
    # line breaks, as after scripts/format.sh --fix) has nothing new to check.
    base="$(kv_change_base)"
    if [ -n "$base" ]; then
      kept=()
      for file in "${FILES[@]}"; do
        if git cat-file -e "$base:$file" 2>/dev/null &&
          [ "$(git show "$base:$file" | tr -d ' \t\n\r\f\v' | md5sum)" = "$(tr -d ' \t\n\r\f\v' <"$file" | md5sum)" ]; then
          continue
        fi
        kept+=("$file")
      done
      FILES=("${kept[@]+"${kept[@]}"}")
    fi
  fi
  # The sources of the build and, for each changed header, one that includes it.
  python3 - "$DB" "$ROOT" "${FILES[@]}" >"$BUILD_DIR/tidy-files.txt" <<'EOF_PY'
import json, os, re, sys
db, root, files = sys.argv[1], sys.argv[2], sys.argv[3:]
built = sorted({os.path.normpath(os.path.join(e["directory"], e["file"])) for e in json.load(open(db))})
built_set = set(built)
sources, headers = set(), set()
for name in files:
    path = os.path.normpath(os.path.join(root, name))
    if path in built_set:
        sources.add(path)
    elif path.endswith((".h", ".hh", ".hpp", ".hxx")):
        headers.add(path)
    else:
        print(f"tidy.sh: {name} is not compiled in this build; not checked", file=sys.stderr)
for header in sorted(headers):
    base = os.path.basename(header)
    pattern = re.compile(r'^\s*#\s*include\s*[<"]([^">]*/)?' + re.escape(base) + r'[">]', re.M)
    if any(s for s in sources if pattern.search(open(s, errors="replace").read())):
        continue
    # Nearest first: a source beside the header, then anywhere in the tree.
    near = sorted(built, key=lambda s: (not s.startswith(os.path.dirname(header) + os.sep), s))
    for source in near:
        if source.startswith(root + os.sep) and pattern.search(open(source, errors="replace").read()):
            sources.add(source)
            break
    else:
        print(f"tidy.sh: no source file of the build includes {header}; not checked", file=sys.stderr)
for path in sorted(sources):
    print("S " + path)
for path in sorted(headers):
    print("H " + path)
EOF_PY
  mapfile -t sources < <(sed -n 's/^S //p' "$BUILD_DIR/tidy-files.txt")
  mapfile -t headers < <(sed -n 's/^H //p' "$BUILD_DIR/tidy-files.txt")
  if [ ${#sources[@]} -eq 0 ]; then
    echo "tidy.sh: no C++ source file of the build to check"
    exit 0
  fi
  sources_regex="^($(printf '%s\n' "${sources[@]}" | regex_escape | paste -sd'|'))\$"
  if [ ${#headers[@]} -gt 0 ]; then
    header_regex="^($(printf '%s\n' "${headers[@]}" | regex_escape | paste -sd'|'))\$"
  else
    header_regex='^$'
  fi
fi

LOG="$BUILD_DIR/tidy.log"
echo "tidy.sh: $TIDY over the files of $DB matching the change ($JOBS at once); log in $LOG"
status=0
"$RUNNER" -clang-tidy-binary "$(command -v "$TIDY")" -p "$BUILD_DIR" -j "$JOBS" -quiet \
  -header-filter="$header_regex" "$sources_regex" 2>"$BUILD_DIR/tidy.err" | tee "$LOG" || status=$?
findings=$(sed 's/\x1b\[[0-9;]*m//g' "$LOG" | grep -cE '^[^ ].*:[0-9]+:[0-9]+: (warning|error):' || true)
checked=$(grep -c "^$TIDY\|^.*clang-tidy.* -p=" "$LOG" || true)
if [ "$findings" -gt 0 ] || [ "$status" -ne 0 ]; then
  echo "tidy.sh: $findings findings in $checked files (clang-tidy status $status); see above" >&2
  exit 1
fi
echo "tidy.sh: $checked files checked, nothing found"
