# Debian packages the bench needs, and a check that installs only what is
# missing (a ready machine installs nothing). Sourced by run.sh and test.sh.

BUILD_PACKAGES=(cmake g++ make pkg-config qt6-base-dev libgl-dev libpugixml-dev libcpp-httplib-dev
  mdbtools mdbtools-dev unixodbc unixodbc-dev libsqlite3-dev fonts-wqy-microhei fonts-liberation2
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libgstrtspserver-1.0-dev
  libturbojpeg0-dev libarchive-dev libyaml-cpp-dev)
# camsim: appsrc, the tone (base), RTP payloading, G.711 and the RTSP server's rtpbin (good),
# x264enc (ugly), x265enc (bad). The player: rtspsrc and the RTP depayloaders (good), the
# H.264 and H.265 parsers (bad), and the decoders of both (libav: bad's openh264 takes only
# H.264's constrained baseline profile), so the demo shows a picture of any camera.
RUN_PACKAGES=(tdsodbc xvfb xauth gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly
  gstreamer1.0-plugins-bad gstreamer1.0-libav)
# The Debian package: dpkg-shlibdeps (dpkg-dev) finds the libraries its programs
# need, after file has told programs from other files.
PACKAGING_PACKAGES=(dpkg-dev file)
# desktop-file-validate checks the package's menu entries. curl, ffprobe
# (ffmpeg) and motion are independent peers of camsim's and the ONVIF
# client's tests. gstreamer1.0-x: ximagesink, the viewer the player's
# benchmark compares with, started by gst-launch-1.0 (gstreamer1.0-tools).
# python3-junitparser reads orvane-run's JUnit reports as CI servers do, and
# the JUnit file of camsim verdict in its test.
TEST_PACKAGES=(googletest libgtest-dev libgmock-dev libbenchmark-dev libsqliteodbc xvfb xauth desktop-file-utils
  clang libclang-rt-14-dev llvm curl ffmpeg motion unzip
  gstreamer1.0-x gstreamer1.0-tools python3-junitparser)
# Node.js may come from elsewhere than Debian; its commands are what count.
TEST_COMMANDS=(node:nodejs npm:npm)

ensure_packages() {
  local missing=() package
  for package in "$@"; do
    case "$package" in
      *:*) command -v "${package%%:*}" >/dev/null 2>&1 || missing+=("${package#*:}") ;;
      *) dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package") ;;
    esac
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Everything: programs, tools, tests, fuzz targets and benchmarks.
build_bench() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null
  cmake --build build -j"$(nproc)"
}

# What run.sh starts: the console (with its modules), the two stand-ins and
# the sample catalogue; and the alarm tool pindrel, which testers start from
# the bench; no test or benchmark is configured or built.
build_programs() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
  cmake --build build -j"$(nproc)" --target orvane jobsim camsim sample_catalogue pindrel
}

# The same tree built by clang under AddressSanitizer and
# UndefinedBehaviorSanitizer, with the fuzz targets as real fuzzers.
build_sanitized() {
  CC=clang CXX=clang++ cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_SANITIZE=ON >/dev/null
  cmake --build build-sanitize -j"$(nproc)"
}
