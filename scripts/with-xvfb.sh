#!/usr/bin/env bash
# Runs a command on an X server of its own: starts Xvfb on a free display, waits
# until the server answers, runs the command with DISPLAY set to it and stops the
# server when the command ends. The end-to-end test and the benchmarks start
# their X server through here.
#   with-xvfb.sh COMMAND [ARGUMENT...]
# Exits with the command's status; 125 when the server did not come up.
#   XVFB_START_SECONDS  how long the server may take to answer (default 30)
set -euo pipefail

if [[ $# -eq 0 ]]; then
  echo "usage: ${0##*/} COMMAND [ARGUMENT...]" >&2
  exit 2
fi
bound=${XVFB_START_SECONDS:-30}

work=$(mktemp -d "${TMPDIR:-/tmp}/with-xvfb.XXXXXX")
server=""
command=""
interrupted=0
finish() {
  local status=$?
  if [[ -n "$server" ]]; then
    kill -TERM "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$work"
  exit "$status"
}
trap finish EXIT
# A signal to this script goes on to the command, which then ends as it chooses;
# before the command has started, the script ends at once.
forward() {
  if [[ -z "$command" ]]; then exit $((128 + $2)); fi
  interrupted=1
  kill -s "$1" "$command" 2>/dev/null || true
}
trap 'forward TERM 15' TERM
trap 'forward INT 2' INT
trap 'forward HUP 1' HUP

fail() {
  echo "${0##*/}: $1" >&2
  cat "$work/xvfb.log" >&2 2>/dev/null || true
  exit 125
}

# Xvfb picks the first free display itself and writes its number to the file once
# it listens. The server gets a TERM when this script goes, even if it is killed
# outright, so no server is left behind.
: >"$work/display"
setpriv --pdeathsig TERM \
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset \
  3>"$work/display" >"$work/xvfb.log" 2>&1 &
server=$!

deadline=$((SECONDS + bound))
number=""
until IFS= read -r number <"$work/display" && [[ -n "$number" ]]; do
  kill -0 "$server" 2>/dev/null || fail "Xvfb ended before it named a display"
  ((SECONDS < deadline)) || fail "Xvfb named no display within $bound s"
  sleep 0.05
done
until xdpyinfo -display ":$number" >/dev/null 2>&1; do
  kill -0 "$server" 2>/dev/null || fail "Xvfb ended before it answered on :$number"
  ((SECONDS < deadline)) || fail "Xvfb did not answer on :$number within $bound s"
  sleep 0.05
done

# The command runs in the background so that a signal reaches the trap above at
# once; its standard input stays the script's own.
export DISPLAY=":$number"
"$@" <&0 &
command=$!
while :; do
  interrupted=0
  status=0
  wait "$command" || status=$?
  ((interrupted)) || break  # a forwarded signal ended the wait, not the command
done
exit "$status"
