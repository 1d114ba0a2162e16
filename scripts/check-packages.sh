#!/usr/bin/env bash
# check-packages.sh LINUX-BUILD MINGW-BUILD DEB-BUILD: checks the packages that cpack made in
# those build folders: exactly the files each should hold, binaries stripped (of .comment too),
# the users' README rather than the developers', the Windows texts with CRLF line ends, the
# .deb's documents compressed, kelpx's bash completion where bash-completion looks, and lintian without an error or a warning on the .deb.
set -euo pipefail
linux=$1 mingw=$2 deb=$3
# Every program that kelp_program() installs, as the build lists them.
mapfile -t programs <"$linux/kelp-programs.txt"
status=0
fail() {
  echo "check-packages.sh: $*" >&2
  status=1
}
# same WHAT EXPECTED ACTUAL: the two sorted listings are equal.
same() {
  if [ "$2" != "$3" ]; then
    fail "$1 holds other files than expected:"
    diff <(echo "$2") <(echo "$3") >&2 || true
  fi
}
one() {
  local found=("$@")
  [ ${#found[@]} -eq 1 ] && [ -f "${found[0]}" ] || { echo "check-packages.sh: no single package $*" >&2; exit 1; }
  echo "${found[0]}"
}
elf_stripped() {
  if readelf -S "$1" | grep -q -E '\.symtab|\.debug_|\.comment'; then fail "$2 is not stripped"; fi
}
# users_readme WHAT FILE EXPECTED: the packaged README is the one written for users (as the build
# configured it), which points at nothing that only the source tree holds.
users_readme() {
  if ! cmp -s "$2" "$3"; then fail "$1 is not the build's users' README $3"; fi
  if grep -q -E 'scripts/|doc/kelpx?\.1|README\.md' "$2"; then fail "$1 points into the source tree"; fi
}
# completes WHAT FILE: the completion file loads and offers kelpx's commands.
completes() {
  if ! bash -c 'source "$1" && complete -p kelpx >/dev/null && COMP_WORDS=(kelpx "") COMP_CWORD=1 &&
    _kelpx && [[ " ${COMPREPLY[*]} " == *" extract "* ]]' completion "$2"; then
    fail "$1 does not complete kelpx's commands"
  fi
}
completion=share/bash-completion/completions/kelpx
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

zip=$(one "$mingw"/kelp-*-windows-x64.zip)
expected=$( (printf '%s.exe\n' "${programs[@]}"; echo LICENSE.txt; echo README.txt
  echo "Extract with Kelp.cmd") | sort)
same "$zip" "$expected" "$(unzip -Z1 "$zip" | sort)"
unzip -q -d "$work/zip" "$zip"
for text in README.txt LICENSE.txt "Extract with Kelp.cmd"; do
  if grep -q -v $'\r$' "$work/zip/$text"; then fail "$zip: $text has lines without CRLF"; fi
done
for program in "${programs[@]}"; do
  if x86_64-w64-mingw32-objdump -h "$work/zip/$program.exe" | grep -q '\.debug_' ||
    ! x86_64-w64-mingw32-objdump -t "$work/zip/$program.exe" | grep -q 'no symbols'; then
    fail "$zip: $program.exe is not stripped"
  fi
done

tgz=$(one "$linux"/kelp-*-Linux.tar.gz)
top=$(basename "$tgz" .tar.gz)
expected=$( (for p in "${programs[@]}"; do echo "$top/bin/$p"; echo "$top/share/man/man1/$p.1"; done
  echo "$top/share/doc/kelp/LICENSE"; echo "$top/share/doc/kelp/README"; echo "$top/$completion") | sort)
same "$tgz" "$expected" "$(tar tzf "$tgz" | grep -v '/$' | sort)"
tar xzf "$tgz" -C "$work"
for program in "${programs[@]}"; do elf_stripped "$work/$top/bin/$program" "$tgz: bin/$program"; done
users_readme "$tgz: README" "$work/$top/share/doc/kelp/README" "$linux/README"
completes "$tgz: $completion" "$work/$top/$completion"

debfile=$(one "$deb"/kelp_*_amd64.deb)
expected=$( (for p in "${programs[@]}"; do echo "./usr/bin/$p"; echo "./usr/share/man/man1/$p.1.gz"; done
  for f in README.gz changelog.gz copyright; do echo "./usr/share/doc/kelp/$f"; done
  echo "./usr/$completion") | sort)
same "$debfile" "$expected" "$(dpkg-deb -c "$debfile" | awk '{print $6}' | grep -v '/$' | sort)"
dpkg-deb -x "$debfile" "$work/deb"
# Debian wants the documents but the copyright file, and the man pages, compressed with gzip -9n.
for doc in "$work"/deb/usr/share/doc/kelp/* "$work"/deb/usr/share/man/man1/*; do
  case $doc in
    */copyright) ;;
    *.gz) gzip -t "$doc" || fail "$debfile: $(basename "$doc") is damaged" ;;
    *) fail "$debfile: $(basename "$doc") is not compressed" ;;
  esac
done
gzip -dc "$work/deb/usr/share/doc/kelp/README.gz" >"$work/README"
users_readme "$debfile: README.gz" "$work/README" "$deb/README"
completes "$debfile: $completion" "$work/deb/usr/$completion"
if ! gzip -dc "$work/deb/usr/share/doc/kelp/changelog.gz" | grep -q kelpx ||
  ! dpkg-deb -f "$debfile" Description | grep -q kelpx; then
  fail "$debfile: its changelog or its description does not name kelpx"
fi
for program in "${programs[@]}"; do
  elf_stripped "$work/deb/usr/bin/$program" "$debfile: $program"
  if ! readelf -d "$work/deb/usr/bin/$program" | grep -q NEEDED; then
    fail "$debfile: $program is linked statically"
  fi
done
# Root is how CI runs; lintian's remark about it is noise.
if ! lintian --fail-on error,warning --info "$debfile" 2> >(grep -v 'running with root privileges' >&2); then
  fail "lintian reports an error or a warning on $debfile"
fi

[ $status -eq 0 ] && echo "packages: $(basename "$zip"), $(basename "$tgz"), $(basename "$debfile") as expected"
exit $status
