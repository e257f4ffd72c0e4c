#!/usr/bin/env bash
# The speaker through ALSA, end to end: tone_probe plays timelines through ALSA's default
# device, which this test alone makes a file device over the null device, and the
# recording is measured against the timeline that was played (times from the first
# tone: the device opens when it likes).
#
# The test's ALSA configuration stands alone rather than including the system's
# alsa.conf: that file loads /etc/alsa/conf.d and ~/.asoundrc after everything else, and a
# desktop's default device there would take the place of the test's.
set -u
unset FLAG_KVT_SOUND  # the tests choose the sound device themselves
unset SSH_CONNECTION SSH_TTY  # in an ssh session the default would be the bell

here=$(cd "$(dirname "$0")" && pwd)
probe=${TONE_PROBE:-${KEL_BIN_DIR:-$here/../../build/bin}/tone_probe}
measure=$here/speaker_measure.py
if [[ ! -x $probe ]]; then
    echo "FAIL: tone_probe not built ($probe)"
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

recordingConfig() {  # $1: the recording's path
    cat <<EOF
pcm.!default {
    type file
    slave.pcm { type null }
    file "$1"
    format "raw"
}
EOF
}

# check NAME PROBE-ITEM...: plays the items and measures the recording.
check() {
    local name=$1
    shift
    local rec=$work/$name.raw
    recordingConfig "$rec" >"$work/$name.conf"
    if ! ALSA_CONFIG_PATH=$work/$name.conf "$probe" "$@" >"$work/$name.txt" 2>"$work/$name.err"; then
        echo "FAIL $name: tone_probe failed"
        failures=$((failures + 1))
        return
    fi
    if [[ ! -s $rec ]]; then
        echo "FAIL $name: nothing recorded"
        failures=$((failures + 1))
        return
    fi
    if [[ -s $work/$name.err ]]; then
        echo "FAIL $name: messages on standard error:"
        cat "$work/$name.err"
        failures=$((failures + 1))
    fi
    if python3 "$measure" "$rec" "$work/$name.txt" --check --report >"$work/$name.out"; then
        echo "ok   $name: $(tail -n 1 "$work/$name.out")"
    else
        echo "FAIL $name:"
        cat "$work/$name.txt" "$work/$name.out"
        failures=$((failures + 1))
    fi
}

chime=(500/33 360/33 500/33 360/33 500/33 360/33)

# The chime: six tones of 56.6 ms at 500 and 360 Hz, back to back, no gap between them.
# Queued from the moment the speaker starts, while the device is still opening.
check chime "${chime[@]}"
# flag's Priority alarm: the 30000 Hz tone is a silent pause of its length.
check priority 600/198 30000/198 600/198 30000/198
# kvt's Priority alarm and a Flash sweep, with a break between them.
check alarms 500/66 750/165 30000/99 500/66 wait:100 400/4 420/4 440/4 460/5 480/5 500/5
# A cut in the middle of a tone ends it there; a tone after the cut sounds in full.
check cut 500/590 cut:100 wait:50 360/33
# A kvt panel ends right after its chime: the fifth tone is cut just before its end, and
# the sixth, queued a moment before, is not heard.
check panel_end "${chime[@]}" end

# Nothing of the chime may sound after the panel's end.
if [[ -s $work/panel_end.out ]] && ! grep -q "^pieces 5 " "$work/panel_end.out"; then
    echo "FAIL panel_end: want five pieces of sound"
    failures=$((failures + 1))
fi

# The real kvt: its panel for a missing argument chimes and ends at once. The chime's
# tones sound in order, at their pitches and whole, until the end cuts the chime off
# before it is over; nothing sounds after it. How closely each tone follows the one
# before is the scheduler's to decide, since the program queues each one as the one
# before ends (a busy machine wakes it late): bench/speaker_timing.sh measures it.
kvt=${KEL_BIN_DIR:-$here/../../build/bin}/kvt
if [[ ! -x $kvt ]]; then
    echo "FAIL kvt_panel: kvt not built ($kvt)"
    failures=$((failures + 1))
else
    recordingConfig "$work/kvt.raw" >"$work/kvt.conf"
    mkdir -p "$work/kvt_dir"
    (cd "$work/kvt_dir" && ALSA_CONFIG_PATH=$work/kvt.conf "$kvt" </dev/null >"$work/kvt.screen" 2>"$work/kvt.err")
    rc=$?
    python3 "$measure" "$work/kvt.raw" - >"$work/kvt.pieces" 2>&1
    if python3 - "$work/kvt.pieces" "$rc" "$work/kvt.err" <<'EOF'
import sys
step = 2048 / 1193180
full = 33 * step
pieces = [list(map(float, l.split()[1:])) for l in open(sys.argv[1]) if l.startswith("piece")]
problems = []
if sys.argv[2] != "0":
    problems.append("exit code " + sys.argv[2])
if open(sys.argv[3]).read() != "kvt: destination file name omitted\n":
    problems.append("standard error holds more than the panel's line")
if not 1 <= len(pieces) <= 6:
    problems.append("%d pieces of sound" % len(pieces))
for k, (start, length, hz) in enumerate(pieces):
    want = 360.04 if k % 2 else 500.08
    half = 0.5 / want
    last = k == len(pieces) - 1
    if (not last or length > 2 / want) and abs(hz - want) > 0.01 * want:
        problems.append("piece %d: %.2f Hz, want %.2f" % (k, hz, want))
    if not last and abs(length - full) > half:
        problems.append("piece %d: %.3f ms long, want %.3f" % (k, length * 1e3, full * 1e3))
    if last and length > full + half:
        problems.append("the last tone heard is too long (%.3f ms)" % (length * 1e3))
if len(pieces) == 6 and pieces[-1][1] > full - 0.0003:
    problems.append("the chime played out: the end did not cut it")
for p in problems:
    print(p)
sys.exit(1 if problems else 0)
EOF
    then
        echo "ok   kvt_panel: $(wc -l <"$work/kvt.pieces") tones heard, the last $(awk 'END { printf "%.3f", $3 * 1000 }' "$work/kvt.pieces") ms long"
    else
        echo "FAIL kvt_panel:"
        cat "$work/kvt.pieces"
        failures=$((failures + 1))
    fi
fi

# Without a device the timeline keeps its time in silence; ALSA says nothing, and so does
# the program: a default that is missing is no error of the user's.
cat >"$work/none.conf" <<'EOF'
pcm.!default { type hw card 97 }
EOF
start=$(date +%s%N)
ALSA_CONFIG_PATH=$work/none.conf "$probe" "${chime[@]}" >/dev/null 2>"$work/none.err"
rc=$?
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
if [[ $rc -ne 0 ]] || ((elapsed_ms < 330)) || [[ -s $work/none.err ]]; then
    echo "FAIL none: exit $rc after $elapsed_ms ms (want 0 after 340 ms), standard error:"
    cat "$work/none.err"
    failures=$((failures + 1))
else
    echo "ok   none: silent, $elapsed_ms ms, nothing on standard error"
fi

if ((failures > 0)); then
    echo "$failures failed"
    exit 1
fi
echo "all passed"
