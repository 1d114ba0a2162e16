#!/usr/bin/env bash
# Builds kelp alone (CMake, Ninja and a C++ compiler are all it needs) and extracts one bundled
# example game (N4 by default) into a fresh folder.
set -euo pipefail
cd "$(dirname "$0")/.."
game=${1:-N4}
if [ ! -d "examples/$game" ]; then
  echo "run-example.sh: no example game '$game' (there are: $(cd examples && ls -d */ | tr -d / | xargs))" >&2
  exit 1
fi
for need in cmake:cmake ninja:ninja-build g++:g++; do
  if ! command -v "${need%%:*}" >/dev/null; then
    echo "run-example.sh: '${need%%:*}' is missing: install Debian's package ${need#*:}" \
      "(apt-get install ${need#*:})" >&2
    exit 1
  fi
done
cmake --preset kelp >/dev/null
cmake --build --preset kelp >/dev/null
out=build/example-$game
rm -rf "$out" && mkdir -p "$out"
cd "$out"
../kelp/Kelp/kelp "../../examples/$game"
echo "--- files written under $PWD:"
find . -type f | sort
