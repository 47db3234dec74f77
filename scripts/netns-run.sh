#!/usr/bin/env bash
# Runs a test program in a network and mount namespace of its own: only
# loopback, up; mounts made inside (bind-mounted passwd, private daemons'
# directories) stay inside. The program starts the daemons it tests against
# (sshd, smbd, nmbd) itself. KV_NETNS=1 tells it that it runs inside.
# Without root, or where namespaces cannot be made, it runs the program with
# KV_NETNS=0 so that its cases skip with a message.
set -uo pipefail
if [ "$(id -u)" -ne 0 ] || ! unshare --net --mount --fork true 2>/dev/null; then
  echo "netns-run: no root or no namespaces here; the program's namespace cases skip" >&2
  KV_NETNS=0 exec "$@"
fi
exec unshare --net --mount --fork -- /bin/sh -c '
  mount --make-rprivate / || exit 1
  ip link set lo up || exit 1
  KV_NETNS=1 exec "$@"' netns-run "$@"
