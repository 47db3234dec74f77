#!/usr/bin/env bash
# Runs the system on loopback in an instance directory.
#
#   scripts/run.sh               install what is missing, build, and run in the
#                                foreground until Ctrl-C (which stops everything)
#   scripts/run.sh --background  the same, but return once every service answers
#   scripts/run.sh --stop        stop the services of the instance
#   --no-build                   (with the first two) run the programs of
#                                $BUILD_DIR as they are: no install, no build
#   --tls                        (with the first two) TLS with verification of
#                                the peer on every link: a private certificate
#                                authority for the instance ($INSTANCE_DIR/ca.pem,
#                                its key ca.key beside it) and certificates for
#                                the server, the event manager and the agent
#                                (tls/); needed when BIND_ADDRESS is not loopback
#
# Environment:
#   INSTANCE_DIR  the instance (default ./instance): registry file, the server's
#                 installation directory (server/: messages.txt, the report
#                 layout ReportTemplate.html/.zip, the default product-status
#                 mail template and links to the programs), its data
#                 directory (data/: vek.conf, talvos.ini, logs/, the software
#                 repository Software/ holding the agent's own package),
#                 admin-password (the administrator's generated password,
#                 mode 0600), the event manager's (evhost/ and evhost-data/:
#                 evhost.conf, EvhostDb.ini, the SQLite database, logs/), the
#                 agent's (agent/ and agent-data/: agent.ini, logs/), the
#                 console's (console/ and console-data/: Talvo.ini) and run/
#                 (pid files, console output of the services). The agent's
#                 computer is named by the address the agent listens on, and
#                 the root's agent settings are the instance's.
#   PORT_BASE     (default 7000) the ports: PORT_BASE the server's synchronous,
#                 PORT_BASE+1 its asynchronous, PORT_BASE+5 the event manager,
#                 PORT_BASE+30 the agent
#   BUILD_DIR     the build tree (default build/)
#   BIND_ADDRESS  (default 127.0.0.1) the address every service listens on and
#                 the instance's programs reach each other at; an address other
#                 than loopback needs --tls
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
INSTANCE_DIR="${INSTANCE_DIR:-./instance}"
PORT_BASE="${PORT_BASE:-7000}"
BIND_ADDRESS="${BIND_ADDRESS:-127.0.0.1}"
START_TIMEOUT="${START_TIMEOUT:-60}"
STOP_TIMEOUT="${STOP_TIMEOUT:-30}"

usage() {
  sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
  exit 2
}

mode=foreground
build=1
tls=0
for arg in "$@"; do
  case "$arg" in
    --background) mode=background ;;
    --tls) tls=1 ;;
    --stop) mode=stop ;;
    --no-build) build=0 ;;
    -h|--help) usage ;;
    *) echo "run: unknown argument '$arg'" >&2; usage ;;
  esac
done

# Decimal without leading zeros (the shell would read 0700 as octal), and room
# for every port of the instance.
if [ "$mode" != stop ]; then
  if ! [[ "$PORT_BASE" =~ ^[1-9][0-9]{0,4}$ ]] || [ "$PORT_BASE" -gt 65505 ]; then
    echo "run: PORT_BASE must be a number from 1 to 65505 (got '$PORT_BASE')" >&2
    exit 2
  fi
fi

# Plain HTTP only where nobody else can listen in: on loopback.
if [ "$mode" != stop ]; then
  if ! [[ "$BIND_ADDRESS" =~ ^[0-9]{1,3}(\.[0-9]{1,3}){3}$ ]]; then
    echo "run: BIND_ADDRESS must be an IPv4 address of this computer (got '$BIND_ADDRESS')" >&2
    exit 2
  fi
  if [ "$tls" = 0 ] && [[ "$BIND_ADDRESS" != 127.* ]]; then
    echo "run: BIND_ADDRESS $BIND_ADDRESS is not loopback: without TLS every password and agent id would" \
      "cross the network in the clear; run with --tls" >&2
    exit 2
  fi
fi

if [ "$mode" = stop ] && [ ! -d "$INSTANCE_DIR" ]; then
  echo "run: nothing of $INSTANCE_DIR runs"
  exit 0
fi
mkdir -p "$INSTANCE_DIR"
INSTANCE_DIR="$(cd "$INSTANCE_DIR" && pwd)"
RUN_DIR="$INSTANCE_DIR/run"
SERVER_DIR="$INSTANCE_DIR/server"
DATA_DIR="$INSTANCE_DIR/data"
EVHOST_DIR="$INSTANCE_DIR/evhost"
EVHOST_DATA_DIR="$INSTANCE_DIR/evhost-data"
AGENT_DIR="$INSTANCE_DIR/agent"
AGENT_DATA_DIR="$INSTANCE_DIR/agent-data"
REGISTRY="$INSTANCE_DIR/registry.ini"
BIN="$BUILD_DIR/bin"

TLS_DIR="$INSTANCE_DIR/tls"
CA_FILE="$INSTANCE_DIR/ca.pem"
if [ "$tls" = 1 ]; then SCHEME=https; else SCHEME=http; fi
HOST="$BIND_ADDRESS"

SYNC_PORT=$PORT_BASE
ASYNC_PORT=$((PORT_BASE + 1))
EVHOST_PORT=$((PORT_BASE + 5))
AGENT_PORT=$((PORT_BASE + 30))

# ---- processes of the instance ------------------------------------------------

# Whether a process runs the program and belongs to this instance (it runs
# with this instance's registry file): a pid may have been reused, also by
# the same program of another instance.
of_instance() {
  local pid=$1 name=$2
  [ -d "/proc/$pid" ] && [ "$(program_of "$pid")" = "$name" ] &&
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "ORLANI_REGISTRY=$REGISTRY"
}

# The pid of a service of this instance that runs, or nothing.
running_pid() {
  local name=$1 file="$RUN_DIR/$1.pid" pid
  [ -f "$file" ] || return 0
  pid="$(cat "$file" 2>/dev/null || true)"
  [[ "$pid" =~ ^[0-9]+$ ]] || return 0
  if of_instance "$pid" "$name"; then
    echo "$pid"
  fi
}

# The program a process runs (a program replaced by a build since it started
# still counts as itself).
program_of() {
  local exe
  exe="$(readlink "/proc/$1/exe" 2>/dev/null || true)"
  exe="${exe% (deleted)}"
  basename "$exe"
}

# Every process of a program of this instance: the one of its pid file and any
# other that runs with this instance's registry file (a pid file may be gone,
# and a program that restarted itself runs under a new pid).
instance_pids() {
  local name=$1 pid listed
  listed="$(running_pid "$name")"
  [ -n "$listed" ] && echo "$listed"
  for pid in $(pgrep -x "$name" 2>/dev/null || true); do
    [ "$pid" = "$listed" ] && continue
    if of_instance "$pid" "$name"; then
      echo "$pid"
    fi
  done
}

stop_service() {
  local name=$1 pid waited=0
  local -a pids
  mapfile -t pids < <(instance_pids "$name")
  if [ "${#pids[@]}" -eq 0 ]; then
    rm -f "$RUN_DIR/$name.pid"
    return 0
  fi
  echo "run: stopping $name (pid ${pids[*]})"
  kill -TERM "${pids[@]}" 2>/dev/null || true
  for pid in "${pids[@]}"; do
    while [ -d "/proc/$pid" ] && [ "$waited" -lt $((STOP_TIMEOUT * 10)) ]; do
      sleep 0.1
      waited=$((waited + 1))
    done
    if [ -d "/proc/$pid" ]; then
      echo "run: $name (pid $pid) did not stop within ${STOP_TIMEOUT}s; killing it" >&2
      kill -KILL "$pid" 2>/dev/null || true
    fi
  done
  rm -f "$RUN_DIR/$name.pid"
}

# The server first: it is the event manager's client.
stop_all() {
  stop_service agent
  stop_service talvos
  stop_service evhost
}

any_running() {
  [ -n "$(instance_pids agent)" ] || [ -n "$(instance_pids talvos)" ] || [ -n "$(instance_pids evhost)" ]
}

if [ "$mode" = stop ]; then
  if ! any_running; then
    echo "run: nothing of $INSTANCE_DIR runs"
    rm -f "$RUN_DIR"/*.pid
    exit 0
  fi
  stop_all
  echo "run: stopped"
  exit 0
fi

for name in talvos evhost agent; do
  if [ -n "$(instance_pids "$name")" ]; then
    echo "run: $name of $INSTANCE_DIR runs already (pid $(instance_pids "$name" | xargs)); stop it with: $0 --stop" >&2
    exit 1
  fi
done

# ---- install and build --------------------------------------------------------

if [ "$build" = 1 ]; then
  "$ROOT/scripts/install-deps.sh"
  BUILD_DIR="$BUILD_DIR" "$ROOT/scripts/build.sh"
fi
for program in talvos messages.txt mail_template_productstatus.txt libReporting.so libAgentSetupPlug.so ReportTemplate.html \
  ReportTemplate.zip evhost evhost_msg.kvr agent agent_msg.kvr; do
  if [ ! -e "$BIN/$program" ]; then
    echo "run: $BIN/$program is missing; build first (scripts/build.sh) or run without --no-build" >&2
    exit 1
  fi
done
if ! command -v curl >/dev/null; then
  echo "run: curl is missing (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
if [ "$tls" = 1 ] && ! command -v openssl >/dev/null; then
  echo "run: openssl is missing (scripts/install-deps.sh installs it)" >&2
  exit 1
fi

# ---- the instance directory ---------------------------------------------------

mkdir -p "$RUN_DIR" "$SERVER_DIR" "$DATA_DIR/logs"
# The software repository: on a fresh instance it holds the agent's own
# package (software id 3), other packages are uploaded from the console.
mkdir -p "$DATA_DIR/Software"
chmod 700 "$DATA_DIR/Software"

# The agent's package: its GUI plug-in is this build's signed
# libAgentSetupPlug.so, which gives the server the agent's default
# configuration and commands and the console the agent's pages. When the
# repository has no package of id 3, the entry goes into its index as the
# server keeps it (UTF-16LE; sections [Software0], [Software1] ... in a row,
# the first one of an id counting); the server does not run yet. The package
# that this script made (it has no installer) gets the build's plug-in on
# every start; a package of id 3 imported otherwise stays as it is.
SOFTWARE_INDEX="$DATA_DIR/Software/Software.ini"
AGENT_PACKAGE_DIR="$DATA_DIR/Software/3"
AGENT_GUI_PLUGIN=libAgentSetupPlug.so
software_index_text() { # the index as UTF-8 lines without CR; nothing without one
  [ -s "$SOFTWARE_INDEX" ] || return 0
  if [ "$(head -c 2 "$SOFTWARE_INDEX" | od -An -tx1 | tr -d ' ')" = fffe ]; then
    iconv -f UTF-16 -t UTF-8 "$SOFTWARE_INDEX" | tr -d '\r'
  else
    tr -d '\r' <"$SOFTWARE_INDEX"
  fi
}
# "<sections> <agent>": how many sections the server reads (up to the first
# gap), and "ours", "other" or "none" for the first entry of id 3 among them.
software_index_state() {
  software_index_text | awk '
    function finish() {
      if (current >= 0 && id == "3" && agent == "none") agent = (installer == "" ? "ours" : "other")
    }
    BEGIN { count = 0; current = -1; agent = "none" }
    /^[ \t]*\[/ {
      finish()
      name = tolower($0); gsub(/[ \t\[\]]/, "", name)
      current = -1; id = ""; installer = ""
      if (name == "software" count) { current = count; count++ }
      next
    }
    current >= 0 && match($0, /=/) {
      key = tolower(substr($0, 1, RSTART - 1)); value = substr($0, RSTART + 1)
      gsub(/^[ \t]+|[ \t]+$/, "", key); gsub(/^[ \t"]+|[ \t"]+$/, "", value)
      if (key == "id") id = value
      if (key == "installer") installer = value
    }
    END { finish(); print count, agent }'
}
read -r software_sections agent_package < <(software_index_state)
if [ "$agent_package" = none ] || [ "$agent_package" = ours ]; then
  (
    umask 077
    mkdir -p "$AGENT_PACKAGE_DIR"
    if ! cmp -s "$BIN/$AGENT_GUI_PLUGIN" "$AGENT_PACKAGE_DIR/$AGENT_GUI_PLUGIN"; then
      cp -f "$BIN/$AGENT_GUI_PLUGIN" "$AGENT_PACKAGE_DIR/$AGENT_GUI_PLUGIN.new"
      mv -f "$AGENT_PACKAGE_DIR/$AGENT_GUI_PLUGIN.new" "$AGENT_PACKAGE_DIR/$AGENT_GUI_PLUGIN"
    fi
  ) || { echo "run: putting the agent's GUI plug-in into $AGENT_PACKAGE_DIR failed" >&2; exit 1; }
fi
if [ "$agent_package" = none ]; then
  (
    umask 077
    entry="$(printf "\r\n[Software%s]\r\n" "$software_sections"
      printf "%s\r\n" "Name=Orlani Dxr Agent" ID=3 MaxCount=100000 WithInstaller=True TemplateFile= \
        "GuiPlugin=$AGENT_GUI_PLUGIN" Static=False "File0=$AGENT_GUI_PLUGIN"
      printf x)"
    entry="${entry%x}"
    # Appended in the file's own encoding, the sections before stay as
    # they are.
    if [ ! -s "$SOFTWARE_INDEX" ]; then
      { printf "\xff\xfe"; printf "%s" "$entry" | iconv -f UTF-8 -t UTF-16LE; } >"$SOFTWARE_INDEX"
    elif [ "$(head -c 2 "$SOFTWARE_INDEX" | od -An -tx1 | tr -d " ")" = fffe ]; then
      printf "%s" "$entry" | iconv -f UTF-8 -t UTF-16LE >>"$SOFTWARE_INDEX"
    else
      printf "%s" "$entry" >>"$SOFTWARE_INDEX"
    fi
  ) || { echo "run: adding the agent's package to $SOFTWARE_INDEX failed" >&2; exit 1; }
  echo "run: the software repository holds the agent's package (software id 3, GUI plug-in $AGENT_GUI_PLUGIN)"
fi

# With --tls: the instance's certificate authority (made once; its key never
# leaves the instance) and one certificate per service, naming the address
# the services are reached at (and localhost). A key file holds the key and
# then the certificate, readable by the owner only.
make_certificate() {
  local name=$1 password=${2:-} pem="$TLS_DIR/$1.pem"
  if [ -s "$pem" ] && openssl verify -CAfile "$CA_FILE" <(sed -n '/BEGIN CERTIFICATE/,$p' "$pem") >/dev/null 2>&1 &&
    openssl x509 -noout -checkhost localhost -checkip "$HOST" -in <(sed -n '/BEGIN CERTIFICATE/,$p' "$pem") |
    grep -q "IP address .* does match"; then
    return 0
  fi
  openssl req -new -newkey rsa:2048 -nodes -subj "/CN=$name $HOST" \
    -keyout "$TLS_DIR/$name.key" -out "$TLS_DIR/$name.csr" 2>/dev/null
  openssl x509 -req -in "$TLS_DIR/$name.csr" -CA "$CA_FILE" -CAkey "$INSTANCE_DIR/ca.key" -CAcreateserial \
    -CAserial "$TLS_DIR/ca.srl" -days 825 -sha256 -out "$TLS_DIR/$name.crt" \
    -extfile <(printf 'subjectAltName=IP:%s,DNS:localhost\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth,clientAuth\n' "$HOST") \
    2>/dev/null
  if [ -n "$password" ]; then
    openssl pkey -in "$TLS_DIR/$name.key" -aes256 -passout "file:$password" -out "$TLS_DIR/$name.key.enc"
    mv -f "$TLS_DIR/$name.key.enc" "$TLS_DIR/$name.key"
  fi
  cat "$TLS_DIR/$name.key" "$TLS_DIR/$name.crt" >"$pem"
  rm -f "$TLS_DIR/$name.key" "$TLS_DIR/$name.csr" "$TLS_DIR/$name.crt"
}
if [ "$tls" = 1 ]; then
  (
    umask 077
    mkdir -p "$TLS_DIR"
    if [ ! -s "$CA_FILE" ] || [ ! -s "$INSTANCE_DIR/ca.key" ]; then
      openssl req -x509 -new -newkey rsa:3072 -nodes -days 3650 -sha256 -subj "/CN=Orlani instance CA" \
        -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
        -keyout "$INSTANCE_DIR/ca.key" -out "$CA_FILE" 2>/dev/null
    fi
    chmod 600 "$INSTANCE_DIR/ca.key" "$CA_FILE"
    make_certificate server
    make_certificate evhost
    # The agent takes only a key with a password.
    if [ ! -s "$TLS_DIR/agent.pass" ]; then
      head -c 48 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 24 >"$TLS_DIR/agent.pass"
      rm -f "$TLS_DIR/agent.pem"
    fi
    make_certificate agent "$TLS_DIR/agent.pass"
  ) || { echo "run: making the certificates with openssl failed" >&2; exit 1; }
fi
# The installation directory: the message file of this build (the server
# accepts only its own) and links to the program and its libraries.
cp -f "$BIN/messages.txt" "$SERVER_DIR/messages.txt"
# The layout of report pages and the archive of the files it names, and the
# default product-status mail template (copied into the data directory by the
# server's start when that has none).
for file in ReportTemplate.html ReportTemplate.zip mail_template_productstatus.txt; do
  cp -f "$BIN/$file" "$SERVER_DIR/$file"
done
for file in "$BIN"/talvos "$BIN"/lib*.so*; do
  [ -e "$file" ] && ln -sfn "$file" "$SERVER_DIR/$(basename "$file")"
done

# The event manager's installation directory (its message file and links to
# the program and its libraries) and its data directory: its configuration
# and the embedded SQLite database. Both files hold settings that may carry
# secrets: private to the owner.
mkdir -p "$EVHOST_DIR" "$EVHOST_DATA_DIR/logs"
cp -f "$BIN/evhost_msg.kvr" "$EVHOST_DIR/evhost_msg.kvr"
for file in "$BIN"/evhost "$BIN"/lib*.so*; do
  [ -e "$file" ] && ln -sfn "$file" "$EVHOST_DIR/$(basename "$file")"
done
(
  umask 077
  cat >"$EVHOST_DATA_DIR/evhost.conf" <<CONF
<?xml version="1.0" encoding="UTF-8" standalone="no" ?>
<Config>
  <Config Name="communication">
    <Config Name="ip">$HOST</Config>
  </Config>
  <Config Name="evhost.communication">
    <Config Name="port">$EVHOST_PORT</Config>
  </Config>
  <Config Name="soap">
    <Config Name="server_uri">$SCHEME://$HOST:$SYNC_PORT</Config>$(
  [ "$tls" = 1 ] && printf '\n    <Config Name="use_ssl">true</Config>\n    <Config Name="ssl_key_file">%s</Config>' "$TLS_DIR/evhost.pem"
)
  </Config>
</Config>
CONF
  if [ ! -f "$EVHOST_DATA_DIR/EvhostDb.ini" ]; then
    printf '[database]\nconnection_string=Driver=SQLite3;Database=%s/ev_host.db\n' "$EVHOST_DATA_DIR" \
      >"$EVHOST_DATA_DIR/EvhostDb.ini"
  fi
)

# The agent's installation directory (its message file and links to the
# program and its libraries) and its data directory (agent.ini, logs).
mkdir -p "$AGENT_DIR" "$AGENT_DATA_DIR/logs"
chmod 700 "$AGENT_DATA_DIR"
cp -f "$BIN/agent_msg.kvr" "$AGENT_DIR/agent_msg.kvr"
for file in "$BIN"/agent "$BIN"/lib*.so*; do
  [ -e "$file" ] && ln -sfn "$file" "$AGENT_DIR/$(basename "$file")"
done

# The console: console/ holds links to the programs and libraries, the
# message catalogue and the local information page; console-data/ (private)
# holds Talvo.ini, whose connection keys point at this instance on every run
# while its other keys stay as the user left them, and with --tls the
# instance's authority as cacert.pem, which the console verifies the server
# against.
CONSOLE_DIR="$INSTANCE_DIR/console"
CONSOLE_DATA_DIR="$INSTANCE_DIR/console-data"
mkdir -p "$CONSOLE_DIR" "$CONSOLE_DATA_DIR"
chmod 700 "$CONSOLE_DATA_DIR"
for file in "$BIN"/talvo "$BIN"/talvo-messages.txt "$BIN"/talvo-info.html "$BIN"/lib*.so*; do
  [ -e "$file" ] && ln -sfn "$file" "$CONSOLE_DIR/$(basename "$file")"
done
set_ini_value() { # file section key value
  local file=$1 section=$2 key=$3 value=$4 tmp
  tmp=$(mktemp "$file.XXXXXX")
  # The console keeps the file as UTF-16LE; it reads UTF-8 as well.
  if [ "$(head -c 2 "$file" | od -An -tx1 | tr -d ' ')" = "fffe" ]; then
    iconv -f UTF-16 -t UTF-8 "$file" >"$tmp" && cat "$tmp" >"$file"
  fi
  awk -v section="[$section]" -v key="$key" -v value="$value" '
    BEGIN { in_section = 0; done = 0 }
    /^\[/ {
      if (in_section && !done) { print key "=" value; done = 1 }
      in_section = (tolower($0) == tolower(section))
    }
    in_section && !done && tolower(substr($0, 1, length(key) + 1)) == tolower(key "=") {
      print key "=" value; done = 1; next
    }
    { print }
    END {
      if (!done) { if (!in_section) print section; print key "=" value }
    }' "$file" >"$tmp"
  mv -f "$tmp" "$file"
}
if [ "$tls" = 1 ]; then CONSOLE_USE_SSL=True; else CONSOLE_USE_SSL=False; fi
(
  umask 077
  touch "$CONSOLE_DATA_DIR/Talvo.ini"
  chmod 600 "$CONSOLE_DATA_DIR/Talvo.ini"
  for pair in ServerName="$HOST" ServerLogin=Administrator OverridePorts=True SyncPort="$SYNC_PORT" \
    AsyncPort="$ASYNC_PORT" UseSSL="$CONSOLE_USE_SSL"; do
    set_ini_value "$CONSOLE_DATA_DIR/Talvo.ini" Server "${pair%%=*}" "${pair#*=}"
  done
  if [ "$tls" = 1 ]; then
    cp -f "$CA_FILE" "$CONSOLE_DATA_DIR/cacert.pem.new"
    chmod 600 "$CONSOLE_DATA_DIR/cacert.pem.new"
    mv -f "$CONSOLE_DATA_DIR/cacert.pem.new" "$CONSOLE_DATA_DIR/cacert.pem"
  fi
)

{
  printf '[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORLANI\\Dxr Enterprise Console]\n'
  printf 'ServerPath=%s\n' "$SERVER_DIR"
  printf 'ServerDataPath=%s\n' "$DATA_DIR"
  printf 'GUIPath=%s\n' "$CONSOLE_DIR"
  printf 'GUIDataPath=%s\n' "$CONSOLE_DATA_DIR"
  printf '\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORLANI\\Dxr Enterprise Console\\Evhost]\n'
  printf 'Path=%s\n' "$EVHOST_DIR"
  printf 'DataPath=%s\n' "$EVHOST_DATA_DIR"
  printf '\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORLANI\\Dxr Enterprise Console\\Agent]\n'
  printf 'Path=%s\n' "$AGENT_DIR"
  printf 'DataPath=%s\n' "$AGENT_DATA_DIR"
} >"$REGISTRY"
export ORLANI_REGISTRY="$REGISTRY"

# The configuration: loopback only, the instance's ports. The options write
# vek.conf and exit. An update mirror is not part of the instance; with
# GUX_URI (and GUX_URI_ASYNC) the first start makes that mirror the default
# one. Its password is set from the console, never on a command line.
GUX_OPTIONS=()
[ -n "${GUX_URI:-}" ] && GUX_OPTIONS+=(--gux_uri="$GUX_URI")
[ -n "${GUX_URI_ASYNC:-}" ] && GUX_OPTIONS+=(--gux_uri_async="$GUX_URI_ASYNC")
"$BIN/talvos" --interface="$HOST" --server_port="$SYNC_PORT" --async_port="$ASYNC_PORT" --agent_port="$AGENT_PORT" \
  --server_uri="$SCHEME://$HOST:$SYNC_PORT" --evhost_uri="$SCHEME://$HOST:$EVHOST_PORT" "${GUX_OPTIONS[@]}" \
  </dev/null >"$RUN_DIR/talvos-configure.out" 2>&1 || {
  echo "run: writing the configuration failed:" >&2
  cat "$RUN_DIR/talvos-configure.out" >&2
  exit 1
}
# TLS on the server's ports, and the instance's authority for the event
# manager and the agents it calls (set or taken away on every start).
sed -i -E '/<Config Name="(use_ssl|ssl_key_file|evhost_ca_file|agent_ca_file)">/d' "$DATA_DIR/vek.conf"
if [ "$tls" = 1 ]; then
  sed -i "s|^  <Config Name=\"soap\">\$|&\n    <Config Name=\"use_ssl\">true</Config>\n    <Config Name=\"ssl_key_file\">$TLS_DIR/server.pem</Config>\n    <Config Name=\"evhost_ca_file\">$CA_FILE</Config>\n    <Config Name=\"agent_ca_file\">$CA_FILE</Config>|" \
    "$DATA_DIR/vek.conf"
fi

# The agent's computer keeps the network name the instance gave it (the
# address the agent listens on): the agent's host name may resolve to
# another address (Debian maps it to 127.0.1.1), and the jobs call the agent
# by the computer's network name.
sed -i '/<Config Name="update_hostname_from_agent">/d' "$DATA_DIR/vek.conf"
sed -i 's|^  <Config Name="server.communication">$|&\n    <Config Name="update_hostname_from_agent">false</Config>|' \
  "$DATA_DIR/vek.conf"
if ! grep -q '<Config Name="update_hostname_from_agent">' "$DATA_DIR/vek.conf"; then
  echo "run: $DATA_DIR/vek.conf has no section server.communication" >&2
  exit 1
fi

# The directory that the computer import searches (vek.conf
# server.general.adsimport ldap_uri), when LDAP_URI names one.
if [ -n "${LDAP_URI:-}" ]; then
  ldap_uri_xml="$(printf '%s' "$LDAP_URI" | sed 's/&/\&amp;/g; s/</\&lt;/g; s/>/\&gt;/g; s/"/\&quot;/g')"
  ldap_uri_line="    <Config Name=\"ldap_uri\">$ldap_uri_xml</Config>"
  sed -i '/<Config Name="ldap_uri">/d' "$DATA_DIR/vek.conf"
  if grep -q '<Config Name="server.general.adsimport">' "$DATA_DIR/vek.conf"; then
    awk -v line="$ldap_uri_line" '{ print } /<Config Name="server.general.adsimport">/ { print line }' \
      "$DATA_DIR/vek.conf" >"$DATA_DIR/vek.conf.new"
  else
    awk -v line="$ldap_uri_line" '
      { lines[NR] = $0 }
      END {
        for (i = 1; i < NR; i++) print lines[i]
        print "  <Config Name=\"server.general.adsimport\">"; print line; print "  </Config>"
        print lines[NR]
      }' "$DATA_DIR/vek.conf" >"$DATA_DIR/vek.conf.new"
  fi
  chmod 600 "$DATA_DIR/vek.conf.new"
  mv -f "$DATA_DIR/vek.conf.new" "$DATA_DIR/vek.conf"
fi

# The console's administrator account. The server has no built-in account:
# the first start of an instance makes "Administrator" with a generated
# password, prints it once and keeps it, readable by the owner only, in
# $INSTANCE_DIR/admin-password. Later runs keep the password of that file.
ADMIN_PASSWORD_FILE="$INSTANCE_DIR/admin-password"
new_admin_password=0
if [ ! -s "$ADMIN_PASSWORD_FILE" ]; then
  (
    umask 077
    # Letters and digits only: the option separates name and password by ",".
    password="$(head -c 48 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 24)"
    printf '%s\n' "$password" >"$ADMIN_PASSWORD_FILE.new"
    mv -f "$ADMIN_PASSWORD_FILE.new" "$ADMIN_PASSWORD_FILE"
  )
  new_admin_password=1
fi
chmod 600 "$ADMIN_PASSWORD_FILE"
if [ "$new_admin_password" = 1 ] || ! grep -qsi '^\[User' "$DATA_DIR/talvos.ini"; then
  "$BIN/talvos" --createaccount="Administrator,$(head -n 1 "$ADMIN_PASSWORD_FILE")" \
    </dev/null >"$RUN_DIR/talvos-account.out" 2>&1 || {
    echo "run: making the administrator account failed:" >&2
    cat "$RUN_DIR/talvos-account.out" >&2
    exit 1
  }
fi
if [ "$new_admin_password" = 1 ]; then
  echo "run: console login: user Administrator, password $(head -n 1 "$ADMIN_PASSWORD_FILE")"
  echo "run: (shown once; kept in $ADMIN_PASSWORD_FILE)"
fi

# The agent's configuration: its port, the server and the event manager of
# the instance over plain HTTP on loopback (the agent turns SSL on unless told
# otherwise). The options write agent.ini and exit.
# TLS as the run asks: with --tls the agent's own key (its password stored
# encoded by the agent), and the instance's authority verifies the server and
# the event manager, host names included.
if [ "$tls" = 1 ]; then
  agent_tls="[communication]\$ssl_enable=true\$ssl_key_file=$TLS_DIR/agent.pem\$ssl_key_password=$(cat "$TLS_DIR/agent.pass")"
  agent_tls+="\$ssl_server_auth_enable=true\$ssl_server_auth_ca_file=$CA_FILE\$ssl_server_auth_cn_check_enable=true"
else
  agent_tls="[communication]\$ssl_enable=false"
fi
# The agent registers under the name of the computer the server is given
# below (the host name, when it is a plain host name), with a GUID of its
# own from its first start on.
AGENT_NAME="$(hostname 2>/dev/null || true)"
[[ "$AGENT_NAME" =~ ^[A-Za-z0-9][A-Za-z0-9.-]{0,62}$ ]] || AGENT_NAME=agent
agent_identity=()
if ! grep -qE '^display_name=.' "$AGENT_DATA_DIR/agent.ini" 2>/dev/null; then
  agent_identity+=(--display_name="$AGENT_NAME")
fi
if ! grep -qE '^guid=.' "$AGENT_DATA_DIR/agent.ini" 2>/dev/null; then
  agent_identity+=(--guid="$(cat /proc/sys/kernel/random/uuid)")
fi
if grep -qE '^vek_id=[1-9]' "$AGENT_DATA_DIR/agent.ini" 2>/dev/null; then registered=1; else registered=0; fi
"$BIN/agent" --agent_port="$AGENT_PORT" --server_uri="$SCHEME://$HOST:$SYNC_PORT" \
  --evhost_uri="$SCHEME://$HOST:$EVHOST_PORT" --setpullmodeenable=false --interface="$HOST" \
  "${agent_identity[@]}" --product_config="\"$agent_tls\"" \
  </dev/null >"$RUN_DIR/agent-configure.out" 2>&1 || {
  echo "run: writing the agent's configuration failed:" >&2
  cat "$RUN_DIR/agent-configure.out" >&2
  exit 1
}
# On loopback the agent need not wait the usual 30 s before it registers.
if ! grep -q '^registration_delay=' "$AGENT_DATA_DIR/agent.ini" 2>/dev/null; then
  sed -i 's/^\[general\]$/[general]\nregistration_delay=1/' "$AGENT_DATA_DIR/agent.ini"
fi

# ---- start --------------------------------------------------------------------

# Whether a SOAP service answers on the port (any HTTP answer counts: the
# request is one the service does not serve).
answers() {
  local code
  local -a tls_options=()
  [ "$tls" = 1 ] && tls_options=(--cacert "$CA_FILE")
  code="$(curl -s -o /dev/null -w '%{http_code}' --max-time 5 -X POST "${tls_options[@]}" \
    -H 'Content-Type: text/xml; charset=utf-8' -H 'SOAPAction: ""' \
    --data-binary '<?xml version="1.0" encoding="UTF-8"?><SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/"><SOAP-ENV:Body><Test><ulValue>0</ulValue></Test></SOAP-ENV:Body></SOAP-ENV:Envelope>' \
    "$SCHEME://$HOST:$1/" 2>/dev/null || true)"
  [ -n "$code" ] && [ "$code" != 000 ]
}

# Starts a program of the build; its pid goes to run/<name>.pid (the shell
# that writes it becomes the program, so the pid is the program's).
start_service() {
  local name=$1 out="$RUN_DIR/$1.out"
  shift
  local -a launch=(bash -c 'echo $$ >"$0"; exec "$@"' "$RUN_DIR/$name.pid" "$BIN/$name" "$@")
  rm -f "$RUN_DIR/$name.pid"
  if [ "$mode" = background ]; then
    # A session of its own: the service outlives this script and its terminal.
    setsid "${launch[@]}" </dev/null >"$out" 2>&1 &
  else
    "${launch[@]}" </dev/null >"$out" 2>&1 &
  fi
  local waited=0
  until [ -s "$RUN_DIR/$name.pid" ] || [ "$waited" -ge 50 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
}

# Whether the process runs (a process that ended and was not yet collected
# does not).
alive() {
  local stat
  [[ "$1" =~ ^[0-9]+$ ]] || return 1
  stat="$(cat "/proc/$1/stat" 2>/dev/null)" || return 1
  stat="${stat##*) }"
  [ "${stat:0:1}" != Z ]
}

log_of() {
  case "$1" in
    evhost) echo "$EVHOST_DATA_DIR/logs/evhost.log" ;;
    agent) echo "$AGENT_DATA_DIR/logs/agent.log" ;;
    *) echo "$DATA_DIR/logs/server.txt" ;;
  esac
}

# Waits until the service answers on every port; fails when it ends first
# (a service that restarts itself, as the agent does for a configuration
# that waited for it, goes on as another process of the instance).
wait_answering() {
  local name=$1 pid port waited=0 ended
  shift
  pid="$(cat "$RUN_DIR/$name.pid" 2>/dev/null || true)"
  for port in "$@"; do
    until answers "$port"; do
      ended=0
      if ! alive "$pid" && [ -z "$(instance_pids "$name")" ]; then ended=1; fi
      if [ "$ended" = 1 ] || [ "$waited" -ge $((START_TIMEOUT * 5)) ]; then
        if [ "$ended" = 1 ]; then
          echo "run: $name ended at start without serving port $port; the end of its log:" >&2
        else
          echo "run: $name did not come up on port $port; the end of its log:" >&2
        fi
        tail -n 20 "$(log_of "$name")" >&2 2>/dev/null || true
        cat "$RUN_DIR/$name.out" >&2 2>/dev/null || true
        stop_service "$name"
        return 1
      fi
      sleep 0.2
      waited=$((waited + 1))
    done
  done
}

# Console operations on one connection to the server, logged in as
# Administrator (the password goes through a private file, never an
# argument). Each further argument is the body of one operation; the
# answers go to run/talvos-setup.out. Fails on a fault, naming it.
console_requests() {
  local dir out="$RUN_DIR/talvos-setup.out" body n=0 fault
  local -a common=(-s --max-time 30 -H 'Content-Type: text/xml; charset=utf-8' -H 'SOAPAction: ""')
  [ "$tls" = 1 ] && common+=(--cacert "$CA_FILE")
  local url="$SCHEME://$HOST:$SYNC_PORT/"
  local envelope='<SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/"><SOAP-ENV:Body>'
  local -a args=()
  dir="$(umask 077 && mktemp -d "$RUN_DIR/requests.XXXXXX")"
  {
    printf '%s<InitServer4><szFrontendVersion>run.sh</szFrontendVersion><szUserName>Administrator</szUserName>' \
      "$envelope"
    printf '<szUserPassword>%s</szUserPassword></InitServer4></SOAP-ENV:Body></SOAP-ENV:Envelope>' \
      "$(head -n 1 "$ADMIN_PASSWORD_FILE")"
  } >"$dir/0.xml"
  args+=("${common[@]}" --data-binary "@$dir/0.xml" "$url")
  for body in "$@"; do
    n=$((n + 1))
    printf '%s%s</SOAP-ENV:Body></SOAP-ENV:Envelope>' "$envelope" "$body" >"$dir/$n.xml"
    args+=(--next "${common[@]}" --data-binary "@$dir/$n.xml" "$url")
  done
  curl "${args[@]}" >"$out" 2>&1 || true
  rm -rf "$dir"
  # A computer of that name (15) or network name (7098) exists: it stays.
  fault="$(grep -o '<faultstring>[^<]*</faultstring>' "$out" | grep -vF -e ';[15]' -e ';[7098]' | head -n 1 |
    sed 's/<[^>]*>//g' || true)"
  if [ -n "$fault" ] || [ "$(grep -o '<SOAP-ENV:Body' "$out" | wc -l)" -lt $((n + 1)) ]; then
    echo "run: the server refused the instance's set-up: ${fault:-no answer} (see $out)" >&2
    return 1
  fi
  # The computer's insertion may be refused (it exists); the settings not.
  if grep -q '<SetNodesConfigDataResponse><ulErrorCode>[1-9]' "$out"; then
    echo "run: the server refused the root's agent settings (see $out)" >&2
    return 1
  fi
}

# Text for XML element content.
xml_text() { printf '%s' "$1" | sed 's/&/\&amp;/g; s/</\&lt;/g; s/>/\&gt;/g'; }

# The instance's settings of the agent (product 3) at the root of the tree,
# which every computer inherits: the server and the event manager of the
# instance, the short registration delay of loopback, push mode, and the
# check of the server's certificate as --tls asks. These are keys of the
# agent's defaults (in the older names the agent renames): the server keeps
# no other key at the root of a product whose GUI plug-in gives defaults.
# The agent's port, its TLS files and its log level are not sent: a pushed
# configuration changes only the keys it names, so the agent keeps what this
# script wrote into agent.ini. The root's other agent settings are replaced
# by these on every start.
root_agent_configuration() {
  local xml section key value auth=false
  [ "$tls" = 1 ] && auth=true
  local -a keys=("agent.general/registration_delay=1" "agent.general/use_pull_mode=false"
    "soap/server_uri=$SCHEME://$HOST:$SYNC_PORT" "soap/evhost_uri=$SCHEME://$HOST:$EVHOST_PORT"
    "communication/ssl_server_auth_enable=$auth" "communication/ssl_server_auth_cn_check_enable=true")
  xml='<Config>'
  section=
  for key in "${keys[@]}"; do
    if [ "${key%%/*}" != "$section" ]; then
      [ -n "$section" ] && xml+='</Config>'
      section="${key%%/*}"
      xml+="<Config Name=\"$section\">"
    fi
    value="${key#*=}"
    key="${key%%=*}"
    xml+="<Config Name=\"${key#*/}\">$(xml_text "$value")</Config>"
  done
  xml+='</Config></Config>'
  printf '<SetNodesConfigData><cNodeIds>0</cNodeIds><ulSoftwareNodeID>3</ulSoftwareNodeID><cData>'
  printf '%s' "$xml" | od -An -v -tu1 | xargs printf '<pchData>%s</pchData>'
  printf '</cData></SetNodesConfigData>'
}

on_signal() {
  trap - INT TERM
  echo
  stop_all
  echo "run: stopped"
  exit 0
}
if [ "$mode" = foreground ]; then
  trap on_signal INT TERM
fi

# A start that fails stops everything of the instance it had started.
start_service evhost
wait_answering evhost "$EVHOST_PORT" || { stop_all; exit 1; }
start_service talvos
wait_answering talvos "$SYNC_PORT" "$ASYNC_PORT" || { stop_all; exit 1; }
# The agent's computer, under the address the agent listens on (refused,
# and left as it is, when a computer of that name or address exists); the
# agent's first registration takes it by name. The root's agent settings go
# first (a refused insertion ends the connection), before the agent starts:
# the server pushes them to the agent at its first registration.
setup=("$(root_agent_configuration)")
if [ "$registered" = 1 ]; then
  # A computer of the agent named otherwise (by an instance of an older
  # script, or for another BIND_ADDRESS) is not renamed here: the probe a
  # rename starts could end after the agent's registration and mark it as
  # not answering.
  agent_computer="$(sed -n 's/^vek_id=//p' "$AGENT_DATA_DIR/agent.ini" | head -n 1)"
  if grep -q "<ComputerNode ID=\"$agent_computer\"" "$DATA_DIR/Nodes.xml" 2>/dev/null &&
    ! grep -qF "<Config Name=\"NetName\">$HOST</Config>" "$DATA_DIR/Nodes.xml"; then
    echo "run: warning: the agent's computer $agent_computer has another network name than $HOST; the server's" \
      "jobs may not reach the agent: give it the network name $HOST (RenameNodeHostName) or delete it" >&2
  fi
fi
setup+=("<InsertComputerNode><ulParentNodeID>0</ulParentNodeID><szNewNodeName>$AGENT_NAME</szNewNodeName><szNewNodeNetName>$HOST</szNewNodeNetName></InsertComputerNode>")
console_requests "${setup[@]}" || { stop_all; exit 1; }
# A new computer is probed once (message 2003 in its log ends the probe); the
# agent starts after that, so that the probe's "no agent" cannot come after
# the registration.
new_computer="$(grep -o '<ulNewNodeID>[0-9]*</ulNewNodeID><ulErrorCode>0<' "$RUN_DIR/talvos-setup.out" |
  sed 's/<ulNewNodeID>\([0-9]*\).*/\1/' | head -n 1 || true)"
if [ -n "$new_computer" ]; then
  waited=0
  until cat "$DATA_DIR"/*/logs/"$(printf 'KV%08x.log' "$new_computer")" 2>/dev/null | grep -qF ';[2003]'; do
    if [ "$waited" -ge $((START_TIMEOUT * 10)) ]; then
      echo "run: warning: the probe of the agent's new computer $new_computer did not end within ${START_TIMEOUT}s" >&2
      break
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
fi
# The log of the agent's restart, written anew by each restart.
RESTART_LOG="$AGENT_DATA_DIR/logs/agent--restart.log"
restart_log_stamp="$(stat -c '%.9Y %s' "$RESTART_LOG" 2>/dev/null || true)"
start_service agent
wait_answering agent "$AGENT_PORT" || { stop_all; exit 1; }
if [ "$registered" = 0 ]; then
  waited=0
  until grep -qE '^vek_id=[1-9]' "$AGENT_DATA_DIR/agent.ini" 2>/dev/null; do
    if [ "$waited" -ge $((START_TIMEOUT * 10)) ] || [ -z "$(instance_pids agent)" ]; then
      echo "run: the agent did not register with the server; the end of its log:" >&2
      tail -n 20 "$(log_of agent)" >&2 2>/dev/null || true
      stop_all
      exit 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  # The first registration brings the root's agent settings (the
  # configuration job ends with 1509 sent, or with an error in the
  # computer's log), and the agent restarts itself for them: the start ends
  # once it answers again.
  agent_log="$(printf 'KV%08x.log' "$(sed -n 's/^vek_id=//p' "$AGENT_DATA_DIR/agent.ini" | head -n 1)")"
  waited=0
  until cat "$DATA_DIR"/*/logs/"$agent_log" 2>/dev/null | grep -qE ';\[(1509|1503|1507|3500|3501)\]'; do
    if [ "$waited" -ge $((START_TIMEOUT * 10)) ]; then
      echo "run: warning: the agent's configuration was not sent within ${START_TIMEOUT}s (see $DATA_DIR/logs)" >&2
      break
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  if cat "$DATA_DIR"/*/logs/"$agent_log" 2>/dev/null | grep -qF ';[1509]'; then
    waited=0
    until [ "$(stat -c '%.9Y %s' "$RESTART_LOG" 2>/dev/null || true)" != "$restart_log_stamp" ] &&
      grep -qE 'service (was|could not be) restarted' "$RESTART_LOG" 2>/dev/null; do
      if [ "$waited" -ge $((START_TIMEOUT * 10)) ]; then
        echo "run: warning: the agent did not restart for its configuration within ${START_TIMEOUT}s (see $RESTART_LOG)" >&2
        break
      fi
      sleep 0.1
      waited=$((waited + 1))
    done
    wait_answering agent "$AGENT_PORT" || { stop_all; exit 1; }
  fi
fi

echo "run: agent answers on $HOST:$AGENT_PORT (log $AGENT_DATA_DIR/logs/agent.log)"
echo "run: evhost answers on $HOST:$EVHOST_PORT (log $EVHOST_DATA_DIR/logs/evhost.log)"
echo "run: talvos answers on $HOST:$SYNC_PORT (synchronous) and $HOST:$ASYNC_PORT (asynchronous)"
echo "run: instance $INSTANCE_DIR, server log $DATA_DIR/logs/server.txt"
echo "run: software repository $DATA_DIR/Software"
if [ "$tls" = 1 ]; then
  echo "run: every link speaks TLS; reach the server with: curl --cacert \"$CA_FILE\" $SCHEME://$HOST:$SYNC_PORT/"
fi
if [ "$mode" = background ]; then
  echo "run: stop it with: INSTANCE_DIR=$INSTANCE_DIR $0 --stop"
  exit 0
fi

echo "run: Ctrl-C stops it"
# Waits until one of the services ends by itself (stopped from elsewhere, or
# failed), then stops the others. A service that restarts itself (the agent
# after a new configuration, the event manager) goes on under a new pid, no
# longer a child of this script: each is looked for among the instance's
# processes.
all_running() {
  local name
  for name in agent talvos evhost; do
    [ -n "$(instance_pids "$name")" ] || return 1
  done
}
while all_running; do
  sleep 1 &
  wait $! || true
done
trap - INT TERM
for name in agent talvos evhost; do
  if [ -z "$(instance_pids "$name")" ]; then
    echo "run: $name ended; the end of its log:" >&2
    tail -n 20 "$(log_of "$name")" >&2 2>/dev/null || true
  fi
done
stop_all
exit 1
