#!/usr/bin/env bash
# Builds kelp and extracts one bundled example game (N4 by default) into a fresh folder.
set -euo pipefail
cd "$(dirname "$0")/.."
game=${1:-N4}
cmake --preset linux >/dev/null
cmake --build --preset linux --target kelp >/dev/null
out=build/example-$game
rm -rf "$out" && mkdir -p "$out"
cd "$out"
../linux/Kelp/kelp "../../examples/$game"
echo "--- files written under $PWD:"
find . -type f | sort
