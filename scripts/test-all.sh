#!/usr/bin/env bash
# Installs what is missing, then runs every check: formatting, the native tests (g++), the
# sanitized tests (clang), the Windows build's tests under Wine, and a short run of each fuzzer.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ clang clang-format-14 libclang-rt-14-dev googletest
  g++-mingw-w64-x86-64-posix wine64 libstorm-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "== installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc)

echo "== formatting"
git ls-files '*.cpp' '*.h' | xargs clang-format-14 --dry-run --Werror

run_preset() {
  local preset=$1
  echo "== $preset: build"
  cmake --preset "$preset" -DKELP_WERROR=ON >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "== $preset: test"
  ctest --preset "$preset" -j "$jobs"
}

run_preset linux
run_preset linux-asan

# Wine's server is started by the wrapper for the whole run; end it whatever happens.
trap 'WINEPREFIX="$PWD/build/mingw/wineprefix" wineserver -k 2>/dev/null || true' EXIT
run_preset mingw

echo "== fuzz: build"
cmake --preset fuzz -DKELP_WERROR=ON >/dev/null
cmake --build --preset fuzz -j "$jobs"
echo "== fuzz: replay the seed corpora, then ${KELP_FUZZ_SECONDS:-60} s per target"
scripts/fuzz.sh "${KELP_FUZZ_SECONDS:-60}"
