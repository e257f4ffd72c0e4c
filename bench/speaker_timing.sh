#!/usr/bin/env bash
# Timing of the speaker's tones as they come out of ALSA, against the timeline that was
# played: each tone's start (from the first tone's) and length, its frequency, and the
# speaker's CPU time. The goal for start and length is 1 ms; figures are printed in ms
# and as a ratio to that goal.
#
#   bench/speaker_timing.sh [--quick] [--rows]
#
# The probe is KEL_BIN_DIR's tone_probe (TONE_PROBE names another). --quick plays the
# timeline twice instead of five times. With --rows each figure with a goal is also
# printed as a row of bench/run's table: ROW, the figure, its value, what it is set
# against, the goal and whether it is met, separated by tabs.
#
# Each run plays a chime, flag's and kvt's Priority alarms, two Immediate cycles, two
# Flash sweeps, a tone cut in its middle and a panel's end, through ALSA's file device
# over the null device (a recording, no sound), and a 3 s tone for the CPU time; and
# the real kvt's panel for a missing argument, whose chime the program queues tone by
# tone as the tone rule says: how closely each follows the one before is up to how soon
# the machine wakes the program. With KEL_BENCH_LOAD=1 two busy loops run beside it.
set -u
# The default device is the one measured, in an ssh session too (it would be the bell).
unset SSH_CONNECTION SSH_TTY

here=$(cd "$(dirname "$0")" && pwd)
probe=${TONE_PROBE:-${KEL_BIN_DIR:-$here/../build/bin}/tone_probe}
runs=5
rows=0
for arg in "$@"; do
    case $arg in
        --quick) runs=2 ;;
        --rows) rows=1 ;;
        *) echo "usage: bench/speaker_timing.sh [--quick] [--rows]" >&2; exit 2 ;;
    esac
done
measure=$here/../tests/e2e/speaker_measure.py
if [[ ! -x $probe ]]; then
    echo "tone_probe not built ($probe)" >&2
    exit 1
fi

work=$(mktemp -d)
loaders=()
cleanup() {
    for pid in "${loaders[@]}"; do kill "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT
if [[ ${KEL_BENCH_LOAD:-0} == 1 ]]; then
    for _ in 1 2; do
        (while :; do :; done) &
        loaders+=($!)
    done
fi

cat >"$work/asound.conf" <<EOF
pcm.!default {
    type file
    slave.pcm { type null }
    file "$work/rec.raw"
    format "raw"
}
EOF

# The tone patterns as the tone rule makes them: n = 22 × ticks, n + n div 2 steps.
chime=(500/33 360/33 500/33 360/33 500/33 360/33)
flagPriority=(600/198 30000/198)
kvtPriority=(500/66 750/165 30000/99)
immediate=(900/297 630/297)
flash=()
for ((hz = 400; hz <= 1000; hz += 20)); do
    n=$(python3 -c "print(round(22 * $hz / 2000))")
    flash+=("$hz/$((n + n / 2))")
done
timeline=("${chime[@]}" wait:200
          "${flagPriority[@]}" "${flagPriority[@]}" "${flagPriority[@]}" wait:100
          "${kvtPriority[@]}" "${kvtPriority[@]}" "${kvtPriority[@]}" wait:100
          "${immediate[@]}" "${immediate[@]}" wait:100
          "${flash[@]}" "${flash[@]}" wait:100
          500/590 cut:100 wait:100
          "${chime[@]}" end)

: >"$work/errors"
for ((run = 1; run <= runs; ++run)); do
    rm -f "$work/rec.raw"
    ALSA_CONFIG_PATH=$work/asound.conf "$probe" "${timeline[@]}" >"$work/timeline" 2>/dev/null
    python3 "$measure" "$work/rec.raw" "$work/timeline" --errors >"$work/out"
    if grep -q FAIL "$work/out"; then
        echo "run $run: the recording does not match the timeline:"
        grep FAIL "$work/out"
    fi
    grep '^error ' "$work/out" >>"$work/errors"
done

# The real program's chime: the longest silence between two of its tones, each run.
kvt=$(dirname "$probe")/kvt
: >"$work/gaps"
if [[ -x $kvt ]]; then
    mkdir -p "$work/site"
    for ((run = 1; run <= runs; ++run)); do
        rm -f "$work/rec.raw"
        (cd "$work/site" && ALSA_CONFIG_PATH=$work/asound.conf "$kvt" </dev/null >/dev/null 2>&1)
        python3 "$measure" "$work/rec.raw" - |
            awk '$1 == "piece" { if (n++) { g = $2 - end; if (g > worst) worst = g } end = $2 + $3 }
                 END { printf "%.6f\n", worst }' >>"$work/gaps"
    done
fi

# The speaker's own CPU time while a 3 s tone plays: the probe with that tone, less
# the probe with a tone of two steps (its start-up, the device's opening and closing),
# over the difference in wall time.
probe_cpu() {  # TONE: prints the probe's CPU and wall seconds
    rm -f "$work/rec.raw"
    ALSA_CONFIG_PATH=$work/asound.conf "$probe" "$1" >"$work/cpu" 2>/dev/null
    awk '$1 == "cpu" { print $2, $3 }' "$work/cpu"
}
long=$(probe_cpu 440/1748)
short=$(probe_cpu 440/2)
cpu=$(awk -v l="$long" -v s="$short" 'BEGIN { split(l, a); split(s, b); print a[1] - b[1], a[2] - b[2] }')

python3 - "$work/errors" "$runs" "$cpu" "${KEL_BENCH_LOAD:-0}" "$rows" "$work/gaps" <<'EOF'
import sys
rows = [list(map(float, line.split()[1:])) for line in open(sys.argv[1])]
runs, (cpu, wall), load = int(sys.argv[2]), map(float, sys.argv[3].split()), sys.argv[4] == "1"
table = sys.argv[5] == "1"
gaps = [float(line) for line in open(sys.argv[6]) if line.strip()]
if not rows:
    sys.exit("no tones measured")
def row(name, value, against, goal, met):
    if table:
        print("ROW\t%s\t%s\t%s\t%s\t%s" % (name, value, against, goal, "met" if met else "MISSED"))
def figures(values):
    values = [abs(v) for v in values]
    return sum(values) / len(values), max(values)
print("speaker timing through ALSA (file device), %d runs, %d tones%s"
      % (runs, len(rows), ", two busy loops beside" if load else ""))
for name, col in (("start", 0), ("length", 1)):
    mean, worst = figures(r[col] for r in rows)
    print("  tone %-6s error  mean %6.3f ms  worst %6.3f ms   worst/goal(1 ms) %.3f"
          % (name, mean * 1e3, worst * 1e3, worst / 1e-3))
    row("tone %s error, worst" % name, "%.3f ms" % (worst * 1e3),
        "%.2f x goal (mean %.3f ms)" % (worst / 1e-3, mean * 1e3), "<= 1 ms", worst <= 1e-3)
if gaps:
    mean, worst = figures(gaps)
    print("  kvt's chime: longest gap between two tones  mean %6.3f ms  worst %6.3f ms   worst/goal(1 ms) %.3f"
          % (mean * 1e3, worst * 1e3, worst / 1e-3))
    row("kvt chime: longest gap between tones, worst", "%.3f ms" % (worst * 1e3),
        "%.2f x goal (mean %.3f ms)" % (worst / 1e-3, mean * 1e3), "<= 1 ms", worst <= 1e-3)
mean, worst = figures(r[2] for r in rows)
print("  frequency error    mean %6.4f %%   worst %6.4f %%    worst/limit(1%%) %.3f"
      % (mean * 100, worst * 100, worst / 0.01))
print("  CPU over a 3 s tone (less a 2-step tone): %.3f s of %.3f s wall = %.2f %%   ratio/goal(1%%) %.2f"
      % (cpu, wall, 100 * cpu / wall, 100 * cpu / wall))
percent = 100 * cpu / wall
row("CPU over a 3 s tone (tone_probe)", "%.2f %% of wall" % percent, "%.2f x goal" % percent, "<= 1 %",
    percent <= 1)
EOF
