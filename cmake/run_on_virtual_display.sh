#!/usr/bin/env bash
# Runs a window test under a virtual X display of its own. Xvfb picks a free
# display number itself (-displayfd) and says which, so window tests may start
# side by side without two of them taking the same display.
set -u
numberFile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$numberFile" 2>/dev/null &
server=$!
for _ in $(seq 400); do
  grep -q . "$numberFile" && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.05
done
number=$(head -n 1 "$numberFile")
rm -f "$numberFile"
if [ -z "$number" ]; then
  echo "no virtual display could be started" >&2
  kill "$server" 2>/dev/null
  exit 1
fi
DISPLAY=":$number" "$@"
result=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit $result
