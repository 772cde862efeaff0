#!/bin/sh
# Brings Monitor.mdb, a real Access file, from Debian's mrtg-contrib package
# without installing it. Usage: fetch_monitor_mdb.sh DEST_DIR
set -e
dest="$1"
[ -f "$dest/Monitor.mdb" ] && exit 0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# A fresh machine may have no package lists yet.
apt-get download mrtg-contrib >/dev/null 2>&1 || { apt-get update -qq >/dev/null 2>&1 && apt-get download mrtg-contrib >/dev/null 2>&1; } \
  || { echo "apt-get download mrtg-contrib failed" >&2; exit 1; }
dpkg-deb -x mrtg-contrib_*.deb extracted
mkdir -p "$dest"
cp "$(find extracted -name Monitor.mdb | head -n 1)" "$dest/Monitor.mdb"
