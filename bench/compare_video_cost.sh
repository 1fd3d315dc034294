#!/usr/bin/env bash
# Sets one job of bench/video_cost_bench.cpp on one file beside the same job
# of other builds (and of cv::VideoCapture): runs each program ROUNDS times, a
# fresh process each, in an order that turns each round, so a machine that
# gets busier slows them all alike. This script builds nothing.
#
#   bench/compare_video_cost.sh JOB FILE FRAMES ROUNDS LABEL=PROGRAM...
#
# JOB and FRAMES as video_cost_bench takes them (FRAMES 0: all). A LABEL
# that starts with "capture" runs PROGRAM's cv::VideoCapture side; SOURCE=decoder
# in the environment runs the reader's file decoder alone instead of the
# reader. An older tree builds video_cost_bench from this tree's
# bench/video_cost_bench.cpp copied into its bench/ folder, uncommitted (its
# bench/CMakeLists.txt builds every *_bench.cpp); build every tree in Release.
#
#   bench/compare_video_cost.sh cold 1g.mp4 0 9 new=build-rel/bench/video_cost_bench \
#       old=../old/build-rel/bench/video_cost_bench capture=build-rel/bench/video_cost_bench
#
# Prints the medians of elapsed and processor time (whole run, and opening
# alone) per label, the medians of the rounds' ratios of the first label to
# each (1st/...), and the 1-minute load average (median, lowest, highest) read
# before each round; fails: frames that failed to read, all rounds. RAW=file
# keeps every run's line.
set -euo pipefail

if [[ $# -lt 5 ]]; then
    echo "usage: $0 JOB FILE FRAMES ROUNDS LABEL=PROGRAM..." >&2
    exit 2
fi
job=$1 file=$2 frames=$3 rounds=$4
shift 4
labels=() programs=()
for entry in "$@"; do
    labels+=("${entry%%=*}")
    programs+=("${entry#*=}")
    if [[ ! -x ${entry#*=} ]]; then
        echo "$0: ${entry#*=} is not a program" >&2
        exit 2
    fi
done

raw=${RAW:-$(mktemp)}
[[ -n ${RAW:-} ]] || trap 'rm -f "$raw"' EXIT
: >"$raw"

n=${#labels[@]}
for ((round = 0; round < rounds; ++round)); do
    load=$(cut -d' ' -f1 /proc/loadavg)
    for ((k = 0; k < n; ++k)); do
        i=$(((round + k) % n))
        source=${SOURCE:-reader}
        [[ ${labels[i]} == capture* ]] && source=capture
        out=$("${programs[i]}" "$job" "$source" "$file" "$frames") || {
            echo "$0: ${programs[i]} $job $source $file failed" >&2
            exit 1
        }
        # round label load frames wall cpu open open_cpu sum fails
        sed 's/[a-z_]*=//g' <<<"$out" | awk -v r="$round" -v l="${labels[i]}" -v load="$load" \
            '{ print r, l, load, $5, $6, $7, $8, $9, $10, $11 }' >>"$raw"
    done
done

echo "$job $(basename "$file") frames=$frames rounds=$rounds"
awk -v order="${labels[*]}" "$(cat "$(dirname "$0")/median.awk")"'
{
    for (m = 5; m <= 8; ++m) { value[$2, m] = value[$2, m] " " $m; at[$1, $2, m] = $m }
    frames[$2] = $4; sum[$2] = $9; fails[$2] += $10
    if (!($1 in seen)) { seen[$1] = 1; loads = loads " " $3; if (lo == "" || $3 < lo) lo = $3; if ($3 > hi) hi = $3 }
    if ($1 + 1 > rounds) rounds = $1 + 1
}
END {
    n = split(order, label, " ")
    printf "%-10s %7s %10s %10s %10s %10s %8s %8s %8s %8s %5s  %s\n", "label", "frames", "wall_ms", "cpu_ms", "open_ms",
           "open_cpu", "1st/wall", "1st/cpu", "1st/open", "1st/ocpu", "fails", "sum"
    for (k = 1; k <= n; ++k) {
        l = label[k]
        for (m = 5; m <= 8; ++m) {
            ratios = ""
            for (r = 0; r < rounds; ++r)
                if (at[r, l, m] > 0) ratios = ratios " " at[r, label[1], m] / at[r, l, m]
            ratio[m] = median(ratios)
        }
        printf "%-10s %7s %10.1f %10.1f %10.1f %10.1f %8.3f %8.3f %8.3f %8.3f %5d  %s\n", l, frames[l],
               median(value[l, 5]), median(value[l, 6]), median(value[l, 7]), median(value[l, 8]),
               ratio[5], ratio[6], ratio[7], ratio[8], fails[l], sum[l]
    }
    printf "load (1 min) before the rounds: median %s, %s to %s\n", median(loads), lo, hi
}' "$raw"
