#!/usr/bin/env bash
# Builds the bench and starts the console. When nothing answers on the job
# server's port, the job-server stand-in is started beside it.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}"
build_bench

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display to show the console on. Run it under a virtual display:" >&2
  echo "  xvfb-run -a -s '-screen 0 1024x768x24' ./run.sh" >&2
  exit 1
fi

port="${ORVANE_JOBSIM_PORT:-8000}"
if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  build/bin/jobsim --port "$port" --db build/jobsim.db --log build/jobsim.log &
  jobsim=$!
  trap 'kill "$jobsim" 2>/dev/null || true' EXIT
  echo "Job-server stand-in listening on 127.0.0.1:$port (requests logged to build/jobsim.log)"
fi
build/bin/orvane
