#!/usr/bin/env bash
# LoneConsoleTest.sh WINE-RUN KELPX-EXE: kelpx.exe alone in a console (as Explorer starts it)
# waits for Enter after its last line; in a console shared with cmd.exe, or with its output
# piped, it ends at once. Wine gives a program started on a terminal a console of its own, so a
# pseudo-terminal from script(1) stands in for the console window.
set -u
wine_run=$(realpath "$1")
# From kelpx's folder, which the wrapper finds the build tree (and its Wine prefix) from, cmd.exe
# finds kelpx.exe too.
cd "$(dirname "$2")" || exit 1
kelpx=$(basename "$2")
work=$(mktemp -d)
trap 'exec 3>&-; kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
failures=0
fail() {
  echo "$*"
  failures=$((failures + 1))
}
prompt="PressEntertoclosethiswindow."
# has FILE TEXT: what the console showed holds TEXT. Wine's console draws each character with
# escape sequences of its own and a space as a cursor move, so both go before comparing.
has() {
  sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$1" | tr -d ' \r\n' | grep -q -F "$2"
}

# Alone: the version, the prompt, and no end until Enter comes.
mkfifo "$work/keys"
script -qefc "$wine_run ./$kelpx --version" /dev/null <"$work/keys" >"$work/alone" 2>&1 &
pid=$!
exec 3>"$work/keys"
for _ in $(seq 100); do
  has "$work/alone" "$prompt" && break
  sleep 0.1
done
sleep 1
has "$work/alone" "kelpx1." || fail "alone: no version line: $(cat -v "$work/alone")"
has "$work/alone" "$prompt" || fail "alone: no prompt: $(cat -v "$work/alone")"
kill -0 "$pid" 2>/dev/null || fail "alone: ended without waiting for Enter"
printf '\r' >&3
for _ in $(seq 600); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  fail "alone: still waiting after Enter"
else
  wait "$pid" || fail "alone: status $? after Enter"
fi
exec 3>&-

# Shared with cmd.exe, or writing into a pipe: no prompt, no wait.
for command in "$wine_run cmd /c $kelpx --version" "$wine_run ./$kelpx --version | cat"; do
  if ! timeout 60 script -qefc "$command" /dev/null </dev/null >"$work/shared" 2>&1; then
    fail "'$command' failed or waited: $(cat -v "$work/shared")"
  fi
  has "$work/shared" "kelpx1." || fail "'$command': no version line: $(cat -v "$work/shared")"
  if has "$work/shared" "$prompt"; then fail "'$command' asked for Enter"; fi
done

if ((failures > 0)); then exit 1; fi
echo "kelpx waits alone in its console, and only there"
