#!/usr/bin/env bash
# Installs every Debian package the project needs to build and test.
# Skips what is installed already; safe to run more than once.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config git
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # SOAP runtime and code generator
  gsoap libgsoap-dev
  # XML, regular expressions, TLS
  libxerces-c-dev libexpat1-dev libpcre2-dev libssl-dev openssl
  # event database over ODBC
  unixodbc unixodbc-dev libsqliteodbc odbc-postgresql sqlite3
  # the event benchmark's baseline through SQLite's own C API
  libsqlite3-dev
  postgresql
  # archives, mail, LDAP
  libarchive-dev zip unzip libcurl4-openssl-dev libldap-dev
  # the agent's gzip unpacking
  zlib1g-dev
  # console
  qt6-base-dev qt6-qpa-plugins xvfb xauth fonts-dejavu-core
  # remote installation, test peers
  openssh-client openssh-server sshpass slapd ldap-utils smbclient
  sudo
  # Windows targets: the SMB client library, smbd and Samba's tools for tests
  samba samba-common-bin libsmbclient-dev
  # fuzz programs: clang with libFuzzer and the sanitizer runtimes
  clang libclang-rt-14-dev
  # layout and static checks (scripts/format.sh, scripts/tidy.sh)
  clang-format clang-tidy
  # tools used by tests and scripts
  curl procps iproute2 psmisc python3
  # the SMTP server with STARTTLS and AUTH that the product-status mail is tested against
  python3-aiosmtpd
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
# slapd asks questions on install; answer them with defaults
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
# Debian starts some servers on install (postgresql, ssh, slapd); the tests start
# their own instances on loopback, so leave the system ones alone.
# The system's Samba servers are never used (tests run their own smbd in a
# namespace): stop and disable them where the install started them.
if command -v systemctl >/dev/null 2>&1 && [ -d /run/systemd/system ]; then
  for unit in smbd nmbd samba-ad-dc; do
    $SUDO systemctl disable --now "$unit" >/dev/null 2>&1 || true
  done
fi
echo "install-deps: done"
