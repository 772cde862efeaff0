# Test data the repository does not hold, fetched once before the tests run
# so that no test needs the network: Monitor.mdb, a real Access file from
# Debian's mrtg-contrib package (taken from the package without installing
# it), and the npm packages the tests use as independent peers. Sourced by
# test.sh; fetches only what is missing.

fetch_test_data() {
  local data=test-data
  mkdir -p "$data"
  if [ ! -f "$data/Monitor.mdb" ]; then
    local work
    work=$(mktemp -d)
    # A fresh machine may have no package lists yet.
    (cd "$work" && { apt-get download mrtg-contrib >/dev/null 2>&1 \
      || { apt-get update -qq >/dev/null 2>&1 && apt-get download mrtg-contrib >/dev/null 2>&1; }; }) \
      || { echo "apt-get download mrtg-contrib failed" >&2; rm -rf "$work"; return 1; }
    dpkg-deb -x "$work"/mrtg-contrib_*.deb "$work/extracted"
    cp "$(find "$work/extracted" -name Monitor.mdb | head -n 1)" "$data/Monitor.mdb"
    rm -rf "$work"
  fi
  # The lock file fixes every version; npm ci installs exactly those.
  if ! (cd tests/node && npm ls --silent >/dev/null 2>&1); then
    (cd tests/node && npm ci --no-audit --no-fund --silent) || return 1
  fi
}
