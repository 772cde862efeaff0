#!/usr/bin/env bash
# Builds the bench and starts the console. When nothing answers on the job
# server's port, the job-server stand-in is started beside it; when nothing
# answers on the cameras' ports, the camera stand-in too.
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

# Stand-ins are started for what does not answer, and stopped with the console.
answers() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
started=()
trap 'for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done' EXIT

port="${ORVANE_JOBSIM_PORT:-8000}"
if ! answers "$port"; then
  build/bin/jobsim --port "$port" --db build/jobsim.db --log build/jobsim.log &
  started+=($!)
  echo "Job-server stand-in listening on 127.0.0.1:$port (requests logged to build/jobsim.log)"
fi

# The sample catalogue's four devices are camsim's cameras: ONVIF on
# 127.0.0.1 ports 8080 to 8083, RTSP on 8554, account root / wren.
if ! answers 8080 && ! answers 8083 && ! answers 8554; then
  build/bin/camsim --cameras 4 --log build/camsim.log &
  started+=($!)
  echo "Camera stand-in: 4 cameras, ONVIF on 127.0.0.1:8080-8083, RTSP on 127.0.0.1:8554 (calls logged to build/camsim.log)"
fi
build/bin/orvane
