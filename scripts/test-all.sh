#!/usr/bin/env bash
# Installs what is missing, then runs every check: formatting, the native tests (g++), the
# sanitized tests (clang), the Windows build's tests under Wine, the three packages, and a short
# run of each fuzzer. Each build is one of the CI workflows of CMakePresets.json (warnings are
# errors there). KELP_JOBS caps the parallel jobs (default: every processor).
set -euo pipefail
cd "$(dirname "$0")/.."

# Every command below and in the tests comes from one of these. "wine", not "wine64" alone: it
# provides the wine, wineserver and wineboot commands. The tests also call mkfifo (coreutils),
# mount and umount (mount), the Wine wrapper flock and setsid (util-linux). libcli11-dev and
# nlohmann-json3-dev are kelpx's header-only libraries.
packages=(git cmake ninja-build g++ clang clang-format-14 libclang-rt-14-dev googletest
  libstorm-dev libdynamite-dev groff g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine
  wine64 dpkg-dev lintian unzip libcli11-dev nlohmann-json3-dev coreutils util-linux mount gzip)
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

# need PACKAGE COMMAND...: stops, naming the package, when one of its commands is missing.
need() {
  local package=$1
  shift
  for command in "$@"; do
    if ! command -v "$command" >/dev/null; then
      echo "test-all.sh: '$command' is missing: install Debian's package $package" >&2
      exit 1
    fi
  done
}
# need_file PACKAGE FILE...: the same for libraries and sources.
need_file() {
  local package=$1
  shift
  for file in "$@"; do
    if [ ! -e "$file" ]; then
      echo "test-all.sh: $file is missing: install Debian's package $package" >&2
      exit 1
    fi
  done
}
need cmake cmake ctest cpack
need ninja-build ninja
need clang clang++

jobs=${KELP_JOBS:-$(nproc)}
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs CTEST_PARALLEL_LEVEL=$jobs
runtime=$(clang++ -print-resource-dir)/lib/linux

echo "== formatting"
need git git
need clang-format-14 clang-format-14
git ls-files '*.cpp' '*.h' | xargs clang-format-14 --dry-run --Werror

echo "== linux: build, test, package"
need g++ g++
need groff groff
need coreutils mkfifo
need mount mount umount
need_file googletest /usr/src/googletest/CMakeLists.txt
need_file libstorm-dev /usr/include/StormLib.h
cmake --workflow --preset ci-linux

echo "== linux-asan: build, test"
need_file libclang-rt-14-dev "$runtime/libclang_rt.asan-x86_64.a" \
  "$runtime/libclang_rt.ubsan_standalone-x86_64.a"
cmake --workflow --preset ci-linux-asan

echo "== linux-tsan: build, test (kelpx -j runs on threads)"
# g++'s runtime, linked dynamically: the tests' own operator new[] must replace the runtime's.
need_file libtsan2 /usr/lib/x86_64-linux-gnu/libtsan.so.2
cmake --workflow --preset ci-linux-tsan

echo "== mingw: build, test under Wine, package"
need g++-mingw-w64-x86-64-posix x86_64-w64-mingw32-g++-posix
need binutils-mingw-w64-x86-64 x86_64-w64-mingw32-windres x86_64-w64-mingw32-strip \
  x86_64-w64-mingw32-objdump
need wine wine wineserver wineboot
need util-linux flock setsid
# Wine's server is started by the wrapper for the whole run; end it whatever happens.
trap 'WINEPREFIX="$PWD/build/ci-mingw/wineprefix" wineserver -k 2>/dev/null || true' EXIT
cmake --workflow --preset ci-mingw

echo "== deb: build, package"
need dpkg-dev dpkg-shlibdeps
need gzip gzip
cmake --workflow --preset ci-deb

echo "== packages: contents and lintian"
need lintian lintian
need unzip unzip
scripts/check-packages.sh build/ci-linux build/ci-mingw build/ci-deb

echo "== fuzz: ${KELP_FUZZ_SECONDS:-60} s per target"
need_file libclang-rt-14-dev "$runtime/libclang_rt.fuzzer-x86_64.a"
cmake --preset ci-fuzz -DKELP_FUZZ_SECONDS="${KELP_FUZZ_SECONDS:-60}" >/dev/null
cmake --workflow --preset ci-fuzz
