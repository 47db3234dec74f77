#!/usr/bin/env bash
# Takes screenshots of the console against the running instance of
# scripts/run.sh: DIR/login.png (the login dialog filled in) and
# DIR/tree.png (the window after the login, the root expanded) with
# DIR/action-menu.png (the Action menu of the selected root),
# DIR/group-information.png (the root group's information window) and
# DIR/group.png (the root group expanded and selected, its children listed),
# then four views of the window, each as DIR/<view>.png with DIR/<view>.txt
# (its result list as shown: the column titles, then one line per row, cells
# tab-separated in shown order, UTF-8):
#   groups    the group holding the instance's agent computer (the node of
#             vek_id in the agent's agent.ini), listing its members;
#   events    the events node with all events;
#   products  the agent computer in its product-information view;
#   reports   the reports root;
# then one
# image of each dialog the window cannot open yet (written by the test tool
# talvo-dialog-shots, logged in as the same user): the connection settings
# pages (login-settings-401.png, -402.png), the client administrator page
# (client-admin-190.png), the pass-phrase dialog (key-pass-phrase-472.png),
# the password dialog (set-password-424.png), the console settings sheet's
# pages (console-settings-228.png, -190.png) and the small controls
# (controls.png), a configuration sheet made from a description of the tool
# (dynamic-sheet.png) and the agent's configuration of the instance's agent
# computer as the configuration verb shows it, the agent's GUI plug-in
# downloaded into GuiPlugins/3/ of the console's data directory: its pages
# "Allgemeine Einstellungen" (agent-general.png) and "Kommunikation"
# (agent-communication.png). Every sheet is cancelled; nothing is sent.
#
#   scripts/console-screenshots.sh [DIR]
#
#   INSTANCE_DIR  (default ./instance) the instance; its admin-password is the
#                 password of the login (read from the file, never passed as
#                 an argument)
#   BUILD_DIR     (default build/) the build whose bin/talvo runs
#   DIR           (default $INSTANCE_DIR/screenshots)
#   VIEW_TIMEOUT  (default 120) the seconds one view may take; a view not
#                 written by then is missing
#
# Every message box of the console gets its safe answer (No for a question,
# else OK) and a line "caption<TAB>text" in DIR/messages.txt (which exists
# even when empty) and on standard error.
#
# Runs under Xvfb when xvfb-run is there, else on Qt's offscreen platform.
# Exits non-zero when a file is missing.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
INSTANCE_DIR="$(realpath -m "${INSTANCE_DIR:-$ROOT/instance}")"
BUILD_DIR="$(realpath -m "${BUILD_DIR:-$ROOT/build}")"
DIR="$(realpath -m "${1:-$INSTANCE_DIR/screenshots}")"
TALVO="$BUILD_DIR/bin/talvo"
SHOTS="$BUILD_DIR/bin/talvo-dialog-shots"
PASSWORD_FILE="$INSTANCE_DIR/admin-password"
VIEW_TIMEOUT="${VIEW_TIMEOUT:-120}"
views=(groups events products reports)

if ! [[ "$VIEW_TIMEOUT" =~ ^[0-9]+([.][0-9]+)?$ ]] || ! awk -v t="$VIEW_TIMEOUT" 'BEGIN { exit !(t > 0) }'; then
  echo "console-screenshots: VIEW_TIMEOUT must be a number of seconds above 0, not \"$VIEW_TIMEOUT\"" >&2
  exit 1
fi
if [ ! -x "$TALVO" ]; then
  echo "console-screenshots: $TALVO is missing; build first (scripts/build.sh)" >&2
  exit 1
fi
if [ ! -s "$PASSWORD_FILE" ] || [ ! -f "$INSTANCE_DIR/registry.ini" ]; then
  echo "console-screenshots: no instance in $INSTANCE_DIR; start one with scripts/run.sh --background" >&2
  exit 1
fi
if [ ! -x "$SHOTS" ]; then
  echo "console-screenshots: $SHOTS is missing; build the tests first (scripts/build.sh)" >&2
  exit 1
fi
view_files=()
for view in "${views[@]}"; do view_files+=("$view.png" "$view.txt"); done
images=(login.png tree.png action-menu.png group-information.png group.png "${view_files[@]}" login-settings-401.png login-settings-402.png client-admin-190.png
        key-pass-phrase-472.png set-password-424.png console-settings-228.png console-settings-190.png
        controls.png dynamic-sheet.png agent-general.png agent-communication.png)
mkdir -p "$DIR"
for image in "${images[@]}" messages.txt; do rm -f "${DIR:?}/$image"; done
export ORLANI_REGISTRY="$INSTANCE_DIR/registry.ini"

# Runs a program under Xvfb, else offscreen; its failure shows as missing
# images below.
on_display() {
  if command -v xvfb-run >/dev/null; then
    xvfb-run -a -s "-screen 0 1280x800x24" "$@" || true
  else
    QT_QPA_PLATFORM=offscreen "$@" || true
  fi
}

# The name of the instance's agent computer in the server's node tree (the
# node of the agent's vek_id), else the name the agent registered with;
# empty when the agent has not registered.
agent_computer_name() {
  local id name
  id="$(sed -n 's/^vek_id=//p' "$INSTANCE_DIR/agent-data/agent.ini" 2>/dev/null | head -n 1)"
  [[ "$id" =~ ^[1-9][0-9]*$ ]] || return 0
  name="$(grep -o "<ComputerNode ID=\"$id\" [^>]*>" "$INSTANCE_DIR/data/Nodes.xml" 2>/dev/null |
    sed -n 's/.* NodeName="\([^"]*\)".*/\1/p' | head -n 1 |
    sed -e 's/&lt;/</g' -e 's/&gt;/>/g' -e 's/&quot;/"/g' -e "s/&apos;/'/g" -e 's/&amp;/\&/g')"
  if [ -z "$name" ]; then
    name="$(sed -n 's/^display_name=//p' "$INSTANCE_DIR/agent-data/agent.ini" 2>/dev/null | head -n 1)"
  fi
  printf '%s' "$name"
}

on_display "$TALVO" --screenshots="$DIR" --password-file="$PASSWORD_FILE" --login=Administrator
computer="$(agent_computer_name)"
if [ -z "$computer" ]; then
  echo "console-screenshots: the agent of $INSTANCE_DIR has not registered; no groups and products views" >&2
fi
# One run of the console per view, ended after VIEW_TIMEOUT seconds.
for view in "${views[@]}"; do
  on_display timeout -k 5 "$VIEW_TIMEOUT" "$TALVO" --screenshots="$DIR" --password-file="$PASSWORD_FILE" \
    --login=Administrator --view="$view" --computer="$computer"
  [ -s "$DIR/$view.png" ] || echo "console-screenshots: the $view view was not taken (limit ${VIEW_TIMEOUT} s)" >&2
done
# The agent's computer, as the agent registered it; its pages need the
# agent's package (product 3) in the instance's repository, which
# scripts/run.sh puts there. Without either, the agent's pages are missing.
AGENT_COMPUTER="$(sed -n 's/^vek_id=//p' "$INSTANCE_DIR/agent-data/agent.ini" 2>/dev/null | head -n 1)"
SOFTWARE_INDEX="$INSTANCE_DIR/data/Software/Software.ini"
agent_options=()
if ! { [ -s "$SOFTWARE_INDEX" ] && iconv -f UTF-16LE -t UTF-8 "$SOFTWARE_INDEX" | tr -d '\r' |
  grep -qiE '^[[:space:]]*ID[[:space:]]*=[[:space:]]*3[[:space:]]*$'; }; then
  echo "console-screenshots: the instance's repository has no agent package (product 3); start the instance" \
    "again with scripts/run.sh, which adds it" >&2
elif ! [[ "$AGENT_COMPUTER" =~ ^[1-9][0-9]*$ ]]; then
  echo "console-screenshots: the instance's agent is not registered; the agent's pages cannot be taken" >&2
else
  agent_options=(--agent-computer="$AGENT_COMPUTER")
fi
on_display "$SHOTS" "$DIR" --password-file="$PASSWORD_FILE" --login=Administrator "${agent_options[@]}"

status=0
if [ ! -f "$DIR/messages.txt" ]; then
  echo "console-screenshots: $DIR/messages.txt was not written" >&2
  status=1
fi
for image in "${images[@]}"; do
  if [ -s "$DIR/$image" ]; then
    echo "console-screenshots: $DIR/$image"
  else
    echo "console-screenshots: $DIR/$image was not written" >&2
    status=1
  fi
done
exit $status
