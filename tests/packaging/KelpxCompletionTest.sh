#!/usr/bin/env bash
# KelpxCompletionTest.sh COMPLETION: kelpx's bash completion, called as bash calls it, in a fresh
# folder of archives, other files and folders.
set -u
completion=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir games 'My Games' games/N4
touch gpl.dat N2.DAT notes.txt games/N4/N4.dat 'My Games/n3.dat' games/readme.txt
# Outside of a completion bash refuses compopt; what it would set is no part of the answer.
compopt() { :; }
# shellcheck source=/dev/null
source "$completion" || exit 1
failures=0

# expect 'WORDS' 'EXPECTED': completes the last of WORDS (split at spaces; '' for an empty
# word) and compares the sorted answers, one a line, with EXPECTED (lines, any order).
expect() {
  local -a words
  read -r -a words <<<"$1"
  [[ $1 == *" " ]] && words+=("")
  COMP_WORDS=("${words[@]}")
  COMP_CWORD=$((${#words[@]} - 1))
  _kelpx
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | LC_ALL=C sort)
  local want
  want=$(printf '%s' "$2" | sed '/^$/d' | LC_ALL=C sort)
  if [[ $got != "$want" ]]; then
    echo "completing '$1': expected"
    echo "$want" | sed 's/^/  /'
    echo "got"
    echo "$got" | sed 's/^/  /'
    failures=$((failures + 1))
  fi
}

expect 'kelpx ' $'info\nlist\ntest\nextract\ncat\ncreate\nupdate\nremove\nhelp'
expect 'kelpx e' 'extract'
expect 'kelpx help ' $'info\nlist\ntest\nextract\ncat\ncreate\nupdate\nremove'
expect 'kelpx create --layout ' $'icr2\nn4'
expect 'kelpx create --layout n4 --level b' 'best'
expect 'kelpx create --layout n4 new.dat ' $'games\nMy Games'
expect 'kelpx remove gpl.dat ' ''
expect 'kelpx help list ' ''
expect 'kelpx --' $'--help\n--version'
expect 'kelpx list --' $'--long\n--json\n--exclude\n--help'
expect 'kelpx extract --k' $'--keep\n--keep-going'
expect 'kelpx extract --d' $'--directory\n--dry-run'
# PATH: folders and .dat archives in any case, not other files.
expect 'kelpx list ' $'games\nMy Games\ngpl.dat\nN2.DAT'
expect 'kelpx test -q g' $'games\ngpl.dat'
expect 'kelpx info games/' $'games/N4'
expect 'kelpx info games/N4/' $'games/N4/N4.dat'
expect 'kelpx info My' 'My Games'
# After an option's value the next word is still PATH; after PATH come patterns.
expect 'kelpx extract -C games -j 4 N' 'N2.DAT'
expect 'kelpx list -x cars -d games N' 'N2.DAT'
expect 'kelpx cat ' $'games\nMy Games\ngpl.dat\nN2.DAT'
expect 'kelpx extract --directory ' $'games\nMy Games'
expect 'kelpx list gpl.dat ' ''
expect 'kelpx test -j ' ''
expect 'kelpx unpack ' ''

if ((failures > 0)); then
  echo "$failures completions differ"
  exit 1
fi
echo "all completions as expected"
