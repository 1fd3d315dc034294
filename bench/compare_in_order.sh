#!/usr/bin/env bash
# Sets the in-order read of vtest.avi and Megamind.avi of one build beside
# another's and beside cv::VideoCapture: runs the InOrderOnce cases of two
# video_in_order_bench programs (built from two trees; this script builds
# nothing) alternately, ROUNDS times, a fresh process for each, in an order
# that turns each round, so a machine that gets busier slows all three alike.
#
#   bench/compare_in_order.sh NEW_BENCH OLD_BENCH [ROUNDS]   (ROUNDS: 9)
#
# Prints, per file and pass (1: the first read in a fresh process, 2: the
# same file read again), the medians of elapsed time, processor time (all
# threads of the process) and time to the first frame (open and first read)
# of new, old and VideoCapture (from NEW_BENCH), and the medians of the
# rounds' ratios new/old and new/VideoCapture. RAW=file keeps every read.
#
# An older tree without these cases (e2c3031 has no video_in_order_bench at
# all) takes this tree's bench/video_in_order_bench.cpp copied into its bench/
# folder, uncommitted: its bench/CMakeLists.txt builds every *_bench.cpp, and
# the program uses the reader's public calls only. Build both in Release or
# RelWithDebInfo (`ninja -C BUILD video_in_order_bench`).
set -euo pipefail

if [[ $# -lt 2 || $# -gt 3 ]]; then
    echo "usage: $0 NEW_BENCH OLD_BENCH [ROUNDS]" >&2
    exit 2
fi
new=$1
old=$2
rounds=${3:-9}
for program in "$new" "$old"; do
    if [[ ! -x $program ]]; then
        echo "$0: $program is not a program" >&2
        exit 2
    fi
done

raw=${RAW:-$(mktemp)}
[[ -n ${RAW:-} ]] || trap 'rm -f "$raw"' EXIT
: >"$raw"

# One run: the label, the program and its case; its lines go to the raw
# file as "round label file pass wall cpu first frames".
run() {
    local round=$1 label=$2 program=$3 source=$4 out
    out=$("$program" --benchmark_filter="^InOrderOnce/$source/" 2>&1) || {
        echo "$0: $program failed:" >&2
        echo "$out" >&2
        exit 1
    }
    if ! grep -q '^in-order ' <<<"$out"; then
        echo "$0: $program printed no reads (does it have the InOrderOnce cases?):" >&2
        echo "$out" >&2
        exit 1
    fi
    grep '^in-order ' <<<"$out" | sed 's/[a-z_]*=//g' |
        awk -v round="$round" -v label="$label" '{ print round, label, $3, $4, $6, $7, $8, $5 }' >>"$raw"
}

labels=(new old capture)
for ((round = 0; round < rounds; ++round)); do
    for ((k = 0; k < 3; ++k)); do
        case ${labels[(round + k) % 3]} in
        new) run "$round" new "$new" reader ;;
        old) run "$round" old "$old" reader ;;
        capture) run "$round" capture "$new" capture ;;
        esac
    done
done

echo "load average after the runs: $(cut -d' ' -f1-3 /proc/loadavg); $rounds rounds"
awk "$(cat "$(dirname "$0")/median.awk")"'
{
    key = $3 " " $4
    if (!(key in seen)) { seen[key] = 1; keys[++nkeys] = key }
    for (m = 1; m <= 3; ++m) {
        value[$2, key, m] = value[$2, key, m] " " $(m + 4)
        at[$1, $2, key, m] = $(m + 4)
    }
    if ($1 + 1 > nrounds) nrounds = $1 + 1
    frames[$2, $3] = $8
}
END {
    for (k = 1; k <= nkeys; ++k) {
        split(keys[k], kv, " ")
        if (kv[2] == 1)
            printf "%s: frames read: new %s, old %s, capture %s\n", kv[1], frames["new", kv[1]], frames["old", kv[1]],
                   frames["capture", kv[1]]
    }
    name[1] = "wall"; name[2] = "cpu"; name[3] = "first"
    printf "%-13s %4s %-5s %10s %10s %10s %9s %9s\n", "file", "pass", "ms", "new", "old", "capture", "new/old", "new/cap"
    for (k = 1; k <= nkeys; ++k) {
        key = keys[k]
        split(key, kv, " ")
        for (m = 1; m <= 3; ++m) {
            toOld = ""; toCapture = ""
            for (r = 0; r < nrounds; ++r) {
                if (at[r, "old", key, m] > 0) toOld = toOld " " at[r, "new", key, m] / at[r, "old", key, m]
                if (at[r, "capture", key, m] > 0) toCapture = toCapture " " at[r, "new", key, m] / at[r, "capture", key, m]
            }
            printf "%-13s %4s %-5s %10.1f %10.1f %10.1f %9.3f %9.3f\n", kv[1], kv[2], name[m], median(value["new", key, m]),
                   median(value["old", key, m]), median(value["capture", key, m]), median(toOld), median(toCapture)
        }
    }
}' "$raw"
