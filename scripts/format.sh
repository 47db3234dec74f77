#!/usr/bin/env bash
# Checks the layout of the C and C++ files of a change against .clang-format
# (clang-format 14), or formats them.
#
#   scripts/format.sh [--fix] [--all] [file...]
#
#   (no option)  checks the files of the change: prints how each file that is
#                not laid out as .clang-format says would change, and fails
#   --fix        formats those files in place instead
#   --all        every C and C++ file of the tree instead of the change
#   file...      just these files
#
# What "the change" is (see scripts/changed-files.sh): the files changed
# between a base commit and the working tree. The base is $KV_CHANGE_BASE
# when set (e.g. KV_CHANGE_BASE=main on a branch), else HEAD's first parent
# (for a merge what it brought, else the last commit; that is what .ci/run
# checks on a fresh clone). Generated files (in the build folders, outside
# git), third-party code and the soapcpp2 input headers are never checked.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"
# shellcheck source=changed-files.sh
source "$ROOT/scripts/changed-files.sh"

FIX=0
ALL=0
FILES=()
for arg in "$@"; do
  case "$arg" in
    --fix) FIX=1 ;;
    --all) ALL=1 ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "format.sh: unknown option $arg" >&2; exit 2 ;;
    *) FILES+=("$arg") ;;
  esac
done

find_format() {
  for candidate in clang-format-14 clang-format; do
    if command -v "$candidate" >/dev/null; then echo "$candidate"; return; fi
  done
}
FORMAT="${CLANG_FORMAT:-$(find_format)}"
# A fresh machine (CI) gets it from the project's package list.
if [ -z "$FORMAT" ]; then
  "$ROOT/scripts/install-deps.sh" >&2
  FORMAT="$(find_format)"
fi
if [ -z "$FORMAT" ]; then
  echo "format.sh: clang-format is not installed (scripts/install-deps.sh installs it)" >&2
  exit 2
fi

if [ ${#FILES[@]} -eq 0 ]; then
  if [ "$ALL" -eq 1 ]; then
    mapfile -t FILES < <(kv_changed_files --all)
  else
    mapfile -t FILES < <(kv_changed_files)
  fi
fi
if [ ${#FILES[@]} -eq 0 ]; then
  echo "format.sh: no C or C++ file to check"
  exit 0
fi

if [ "$FIX" -eq 1 ]; then
  printf '%s\0' "${FILES[@]}" | xargs -0 -n 50 -P "$(nproc)" "$FORMAT" -i --style=file
  echo "format.sh: formatted ${#FILES[@]} files"
  exit 0
fi

bad=()
for file in "${FILES[@]}"; do
  if ! "$FORMAT" --style=file "$file" | diff -u --label "$file" --label "$file (formatted)" "$file" - ; then
    bad+=("$file")
  fi
done
if [ ${#bad[@]} -gt 0 ]; then
  echo "format.sh: ${#bad[@]} of ${#FILES[@]} files are not laid out as .clang-format says:" >&2
  printf '  %s\n' "${bad[@]}" >&2
  echo "format.sh: scripts/format.sh --fix formats them" >&2
  exit 1
fi
echo "format.sh: ${#FILES[@]} files checked, all laid out as .clang-format says"
