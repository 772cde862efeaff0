#!/usr/bin/env bash
# The Debian package's checks, one per CTest test:
#   package_checks.sh build    WORK BUILD CPACK      makes the package from BUILD, unpacks it in WORK/root
#   package_checks.sh contents WORK BUILD
#   package_checks.sh control  WORK VERSION
#   package_checks.sh menu     WORK
#   package_checks.sh console  WORK PROBE SAMPLE_DIR
#   package_checks.sh demo     WORK PROBE
#   package_checks.sh settings EXAMPLE SETTINGS_HEADER
set -euo pipefail

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

prefix=opt/orvane

# Made by cpack from what the build made: nothing is rebuilt.
check_build() {
  local work=$1 build=$2 cpack=$3
  rm -rf "$work" && mkdir -p "$work"
  "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log"; fail "cpack -G DEB"; }
  local debs=("$work"/orvane_*.deb)
  [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one orvane_*.deb in $work, found: ${debs[*]}"
  dpkg -x "${debs[0]}" "$work/root"
}

deb_of() { echo "$1"/orvane_*.deb; }

check_contents() {
  local work=$1 build=$2 listing
  listing=$(dpkg-deb -c "$(deb_of "$work")" | awk '{ print $1, $NF }')
  # Mode and path of every file the bench needs installed.
  local expected=(
    "-rwxr-xr-x ./$prefix/bin/orvane"
    "-rwxr-xr-x ./$prefix/bin/orvane-run"
    "-rwxr-xr-x ./$prefix/bin/orvane-demo"
    "-rwxr-xr-x ./$prefix/bin/pindrel"
    "-rwxr-xr-x ./$prefix/bin/jobsim"
    "-rwxr-xr-x ./$prefix/bin/camsim"
    "-rwxr-xr-x ./$prefix/bin/mdbwrite"
    "-rw-r--r-- ./$prefix/bin/camsim.password"
    "-rw-r--r-- ./$prefix/bin/orvane.ini.example"
    "-rw-r--r-- ./$prefix/DB/Catalogue.mdb"
    "-rw-r--r-- ./$prefix/share/icons/hicolor/scalable/apps/orvane.svg"
    "-rw-r--r-- ./$prefix/share/icons/hicolor/scalable/apps/pindrel.svg"
    "-rw-r--r-- ./usr/share/applications/orvane.desktop"
    "-rw-r--r-- ./usr/share/applications/pindrel.desktop"
  )
  # Every module the build made, so one added later is checked too.
  local module
  for module in "$build"/lib/orvane/*.so; do
    expected+=("-rw-r--r-- ./$prefix/lib/orvane/$(basename "$module")")
  done
  local entry missing=0
  for entry in "${expected[@]}"; do
    grep -qxF -- "$entry" <<<"$listing" || { echo "not in the package: $entry" >&2; missing=1; }
  done
  # Nothing lands outside the bench's folder and the menu.
  local stray
  stray=$(awk '$1 !~ /^d/ { print $2 }' <<<"$listing" | grep -v -e "^\./$prefix/" -e '^\./usr/share/applications/' || true)
  [ -z "$stray" ] || { echo "outside /$prefix and the menu: $stray" >&2; missing=1; }
  [ $missing -eq 0 ] || { echo "$listing" >&2; fail "package contents"; }
}

check_control() {
  local work=$1 version=$2 deb depends
  deb=$(deb_of "$work")
  [ "$(dpkg-deb -f "$deb" Package)" = orvane ] || fail "Package: $(dpkg-deb -f "$deb" Package)"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version: $(dpkg-deb -f "$deb" Version), project $version"
  [ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no Maintainer"
  depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed -E 's/^ +//; s/ .*//')
  # What the programs link (found by dpkg-shlibdeps) and what they load by name.
  local expected=(
    libqt6core6 libqt6gui6 libqt6widgets6
    libgstreamer1.0-0 libgstrtspserver-1.0-0 libmdb3 libodbc2 libsqlite3-0 libarchive13 libyaml-cpp0.7
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly gstreamer1.0-plugins-bad
    gstreamer1.0-libav
    fonts-liberation2 fonts-wqy-microhei tdsodbc
  )
  local name missing=0
  for name in "${expected[@]}"; do
    grep -qxF "$name" <<<"$depends" || { echo "Depends lacks $name" >&2; missing=1; }
  done
  [ $missing -eq 0 ] || { dpkg-deb -f "$deb" Depends >&2; fail "package dependencies"; }
  # Every name is a package apt can install.
  apt-get -s install "$deb" >"$work/apt-simulate.log" 2>&1 \
    || { cat "$work/apt-simulate.log" >&2; fail "apt cannot satisfy the package's dependencies"; }
}

# Each menu entry is valid, and starts a program and shows an icon the package installs.
check_menu() {
  local root=$1/root
  local entries=(
    "orvane.desktop /$prefix/bin/orvane-demo"
    "pindrel.desktop /$prefix/bin/pindrel"
  )
  local row entry program file exec icon
  for row in "${entries[@]}"; do
    read -r entry program <<<"$row"
    file=$root/usr/share/applications/$entry
    desktop-file-validate "$file" || fail "$entry does not validate"
    exec=$(sed -n 's/^Exec=//p' "$file")
    icon=$(sed -n 's/^Icon=//p' "$file")
    [ "$exec" = "$program" ] || fail "$entry: Exec=$exec, expected $program"
    [ -x "$root$exec" ] || fail "$entry: $exec is not an installed program"
    [ -f "$root$icon" ] || fail "$entry: icon $icon is not installed"
  done
}

# A clean environment: no setting of the tester's (ORVANE_*) reaches the console.
run_clean() {
  env -i PATH=/usr/bin:/bin HOME="${HOME:-/tmp}" QT_QPA_PLATFORM=offscreen "$@"
}

# The installed console, run from the scratch root, finds the catalogue beside
# its folder and reads it through the Jet module of its own lib/orvane; the
# libraries only the modules need stay out of the console itself.
check_console() {
  local work=$1 probe=$2 sample=$3 root=$1/root output status=0
  local orvane=$root/$prefix/bin/orvane
  output=$(run_clean LD_PRELOAD="$probe" timeout 60 "$orvane" 2>"$work/console.err") || status=$?
  [ $status -eq 0 ] || { cat "$work/console.err" >&2; fail "the installed console ended with status $status (output: $output)"; }
  echo "$output"
  local devices=$(($(grep -c . "$sample/tblNode.csv") - 1))
  local expected=(
    "txtDBName=Catalogue.mdb"
    "database=SQL Server"
    "txtPort=80"
    "devices=$devices"
    "module=$root/$prefix/lib/orvane/liborvane_jet.so"
  )
  local line
  for line in "${expected[@]}"; do
    grep -qxF "$line" <<<"$output" || fail "the console's probe did not print $line"
  done
  ! grep -q '^box=' <<<"$output" || fail "the console showed a message box"

  local linked
  linked=$(ldd "$orvane")
  for line in libmdb libodbc libcpp-httplib libarchive; do
    ! grep -q "$line" <<<"$linked" || fail "the console itself links $line: $linked"
  done
}

# The menu's start: orvane-demo starts the job-server stand-in with its files
# in the per-user state folder, the console from its own folder, and stops
# what it started when the console closes; nothing is written in /opt.
check_demo() {
  local work=$1 probe=$2 root=$1/root output before port status=0
  local state=$work/state
  rm -rf "$state"
  before=$(find "$root" | sort)
  # A port nothing answers on, so the stand-in is started.
  while :; do
    port=$((20000 + RANDOM % 20000))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || break
  done
  output=$(run_clean LD_PRELOAD="$probe" XDG_STATE_HOME="$state" ORVANE_JOBSIM_PORT="$port" \
    timeout 120 "$root/$prefix/bin/orvane-demo" 2>"$work/demo.err") || status=$?
  [ $status -eq 0 ] || { cat "$work/demo.err" >&2; fail "orvane-demo ended with status $status (output: $output)"; }
  echo "$output"
  grep -qxF "Job-server stand-in listening on 127.0.0.1:$port (requests logged to $state/orvane/jobsim.log)" \
    <<<"$output" || fail "orvane-demo did not start the job-server stand-in with its log in $state/orvane"
  grep -qxF "txtDBName=Catalogue.mdb" <<<"$output" || fail "orvane-demo did not start the installed console"
  grep -qxF "database=Access" <<<"$output" && grep -qxF "txtPort=8080" <<<"$output" \
    || fail "orvane-demo did not start the console on the sample catalogue and the demo cameras' port"
  local process left=""
  for process in /proc/[0-9]*; do
    case "$(readlink "$process/exe" 2>/dev/null)" in "$root"/*) left+=" ${process#/proc/}" ;; esac
  done
  [ -z "$left" ] || fail "still running after the console closed:$left"
  [ "$(find "$root" | sort)" = "$before" ] || fail "orvane-demo wrote into the installed folder"
}

# The example settings list every key the console reads, with its default.
check_settings() {
  local example=$1 header=$2 defaults setting missing=0
  # "std::string Key = "value";", "std::string Key;" (empty) and "int Key = 30;".
  defaults=$(sed -nE 's/^ *(std::string|int) ([A-Za-z]+)( = "?([^";]*)"?)?;.*/\2=\4/p' "$header")
  [ -n "$defaults" ] || fail "no settings found in $header"
  while IFS= read -r setting; do
    grep -qxF ";$setting" "$example" || { echo "orvane.ini.example lacks ;$setting" >&2; missing=1; }
  done <<<"$defaults"
  [ $missing -eq 0 ] || fail "example settings"
}

check=$1
shift
"check_$check" "$@"
