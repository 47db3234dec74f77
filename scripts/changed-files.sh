#!/usr/bin/env bash
# Lists the C and C++ source files of a change, one a line, relative to the
# top of the tree; sourced by scripts/format.sh and scripts/tidy.sh, or run.
#
#   scripts/changed-files.sh          the files of the change
#   scripts/changed-files.sh --all    every such file of the tree
#
# The change is everything between a base commit and the working tree
# (committed, staged, unstaged and new files; deleted ones are left out):
#   - the base is $KV_CHANGE_BASE when set (a commit, branch or tag);
#   - else HEAD's first parent: for a merge what the merge brought, else the
#     last commit, so that CI on a fresh clone checks the commit it is at (on
#     a branch of several commits, set KV_CHANGE_BASE=main);
#   - with no parent at all (a first commit) every file counts.
# Never listed: files outside git (generated code lives in the build folders),
# third-party code and the soapcpp2 input headers of shared/soap, whose
# comments are the generator's directives.
set -euo pipefail

# The base commit of the change (nothing when there is none).
kv_change_base() {
  if [ -n "${KV_CHANGE_BASE:-}" ]; then
    git rev-parse --verify --quiet "${KV_CHANGE_BASE}^{commit}" || {
      echo "changed-files: KV_CHANGE_BASE=$KV_CHANGE_BASE is not a commit" >&2
      return 2
    }
  elif git rev-parse --verify --quiet HEAD^1 >/dev/null; then
    git rev-parse HEAD^1
  fi
}

kv_changed_files() {
  local root all=0
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  [ "${1:-}" = "--all" ] && all=1
  cd "$root"
  local base=""
  if [ "$all" -eq 0 ]; then
    base="$(kv_change_base)" || return 2
  fi
  {
    if [ "$all" -eq 1 ] || [ -z "$base" ]; then
      git ls-files
    else
      git diff --name-only --no-renames --diff-filter=d "$base" --
      git ls-files --others --exclude-standard
    fi
  } | sort -u | { grep -E '\.(c|cc|cpp|cxx|h|hh|hpp|hxx)$' || true; } |
    { grep -vE '(^|/)(third_party|thirdparty|vendor|external)/' || true; } |
    { grep -vE '^shared/soap/(enterprise|types|console|server|agent|evhost|gux)\.h$' || true; } |
    while IFS= read -r file; do [ -f "$file" ] && printf '%s\n' "$file"; done
  return 0
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  kv_changed_files "$@"
fi
