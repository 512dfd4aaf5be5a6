#!/usr/bin/env bash
# Runs one display test (or the listing of an executable's tests) on an X
# server of its own, so display tests can run side by side without taking
# each other's focus, pointer or key events.  Xvfb picks a free display
# number itself (-displayfd), so parallel starts never race for one.
set -u
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "own_display: Xvfb is not installed" >&2
  exit 1
fi
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
# $QUORVANE_TEST_SCREEN (WxHxD) gives a test a screen of another size.
Xvfb -displayfd 5 -screen 0 "${QUORVANE_TEST_SCREEN:-1600x1000x24}" -nolisten tcp -noreset 5>"$dir/display" 2>"$dir/xvfb.log" &
server=$!
# Up to 30 s: a busy machine starting many servers at once can be slow.
for _ in $(seq 1 3000); do
  [ -s "$dir/display" ] && break
  if ! kill -0 "$server" 2>/dev/null; then
    echo "own_display: Xvfb did not start" >&2
    cat "$dir/xvfb.log" >&2
    exit 1
  fi
  sleep 0.01
done
if [ ! -s "$dir/display" ]; then
  echo "own_display: Xvfb gave no display number" >&2
  kill "$server" 2>/dev/null
  exit 1
fi
export DISPLAY=":$(head -n1 "$dir/display")"
"$@"
status=$?
# Xvfb has been seen to stay up after the termination request, leaving the
# test to hang until CTest's time-out: after 5 s it is killed outright.
kill "$server" 2>/dev/null
for _ in $(seq 1 500); do
  kill -0 "$server" 2>/dev/null || break
  sleep 0.01
done
kill -9 "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit $status
