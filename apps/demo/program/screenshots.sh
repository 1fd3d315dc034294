#!/bin/sh
# Takes a screenshot of the wizard (its first page, without cameras), with and without SSE2,
# under a virtual display: screenshots.sh <program> <output folder>
# Run it inside xvfb-run (GDK_BACKEND=x11 NO_AT_BRIDGE=1).
# The wizard pages with live frames come from its tests:
#   TX_WIZARD_SHOTS=<folder> xvfb-run ... wizard_flow_test (and wizard_cameras_test,
#   wizard_options_test: the Options sheet's algorithm page; wizard_tour_test: the
#   separated object and the recognition page on the tour scene)
# and the About box is opened and checked by the window test sheet_test.
set -e
program=$1
out=${2:-shots}
mkdir -p "$out"
shot() {
  name=$1; shift
  "$program" "$@" &
  pid=$!
  sleep 2
  import -window root "$out/$name.png"
  kill $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
}
shot sheet
TX_TEST_NO_SSE2=1 shot sheet-no-sse2
