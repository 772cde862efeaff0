#!/usr/bin/env bash
# Builds what the bench's start needs (and the alarm tool build/bin/pindrel)
# and starts it as an installed bench starts: build/bin/orvane-demo starts
# the console, and the job-server and camera stand-ins when nothing answers
# on their ports. Their database and logs stay in build/.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}"
build_programs

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display to show the console on. Run it under a virtual display:" >&2
  echo "  xvfb-run -a -s '-screen 0 1024x768x24' ./run.sh" >&2
  exit 1
fi

ORVANE_STATE_DIR=build exec build/bin/orvane-demo
