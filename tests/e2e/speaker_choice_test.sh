#!/usr/bin/env bash
# The choice of the sound, end to end: FLAG_KVT_SOUND naming an ALSA device (ALSA's
# file device records what it plays), "none" (nothing played, the timing the same), a
# device that does not open (one line on standard error, wherever that is), and
# the PC speaker's tone device, stood in for by a pty that answers as one (the events
# written to it are decoded), and what is no tone device (/dev/null, a terminal). The
# line about a device that does not open comes after the terminal is handed back, on
# the terminal too.
set -u
unset SSH_CONNECTION SSH_TTY  # in an ssh session the default would be the bell

here=$(cd "$(dirname "$0")" && pwd)
bin=${KEL_BIN_DIR:-$here/../../build/bin}
probe=$bin/tone_probe
measure=$here/speaker_measure.py
events=$here/tone_events.py
for program in tone_probe kvt; do
    [[ -x $bin/$program ]] || { echo "FAIL: $program not built ($bin/$program)"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$here/checks.sh"
chime=(500/33 360/33 500/33 360/33 500/33 360/33)

# An ALSA configuration of its own (see speaker_alsa_test.sh): the file device under
# the name rec, and a default device that does not exist.
cat >"$work/alsa.conf" <<EOF2
pcm.rec {
    type file
    slave.pcm { type null }
    file "$work/rec.raw"
    format "raw"
}
pcm.!default {
    type file
    slave.pcm { type null }
    file "$work/default.raw"
    format "raw"
}
EOF2
cat >"$work/nodefault.conf" <<EOF2
pcm.rec {
    type file
    slave.pcm { type null }
    file "$work/rec.raw"
    format "raw"
}
pcm.!default { type hw card 97 }
EOF2

# A named device: the chime recorded there, whole, nothing said.
ALSA_CONFIG_PATH=$work/nodefault.conf FLAG_KVT_SOUND=rec "$probe" "${chime[@]}" >"$work/rec.txt" 2>"$work/rec.err"
if [[ ! -s $work/rec.raw ]]; then
    fail "named: nothing recorded on the device rec"
elif [[ -s $work/rec.err ]]; then
    fail "named: standard error: $(cat "$work/rec.err")"
elif python3 "$measure" "$work/rec.raw" "$work/rec.txt" --check --report >"$work/rec.out"; then
    ok "named: the chime on the device rec: $(tail -n 1 "$work/rec.out")"
else
    fail "named: the recording does not match:"
    cat "$work/rec.out"
fi

# none: nothing on the default device, nothing said, the same timeline in the same time.
start=$(date +%s%N)
ALSA_CONFIG_PATH=$work/alsa.conf FLAG_KVT_SOUND=none "$probe" "${chime[@]}" >"$work/none.txt" 2>"$work/none.err"
rc=$?
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
if [[ -s $work/default.raw ]]; then
    fail "none: the default device played"
elif [[ $rc -ne 0 || -s $work/none.err ]]; then
    fail "none: exit $rc, standard error: $(cat "$work/none.err")"
elif ! diff <(grep '^tone' "$work/rec.txt" | cut -d' ' -f4,5) <(grep '^tone' "$work/none.txt" | cut -d' ' -f4,5) >/dev/null; then
    fail "none: another timeline than with a device"
elif ((elapsed_ms < 330)); then
    fail "none: over after $elapsed_ms ms, want the chime's 340"
else
    ok "none: silent, the same six tones in $elapsed_ms ms"
fi

# A device that does not open: the run goes on, and standard error (a file) has one line
# for it, then the panel's own diagnostic line.
mkdir "$work/site"
check_line() {  # NAME VALUE EXPECTED-LINE-PATTERN
    (cd "$work/site" && ALSA_CONFIG_PATH=$work/nodefault.conf FLAG_KVT_SOUND=$2 "$bin/kvt" </dev/null >"$work/$1.screen" 2>"$work/$1.err")
    local rc=$? lines
    lines=$(wc -l <"$work/$1.err")
    if [[ $rc -eq 0 && $lines -eq 2 ]] && head -n 1 "$work/$1.err" | grep -qxE "$3" &&
        [[ $(tail -n 1 "$work/$1.err") == "kvt: destination file name omitted" ]] &&
        grep -q 'DESTINATION FILE NAME OMITTED!!' "$work/$1.screen"; then
        ok "$1: the panel, exit 0, and: $(head -n 1 "$work/$1.err")"
    else
        fail "$1: exit $rc, standard error:"$'\n'"$(cat "$work/$1.err")"
    fi
}
check_line no_alsa hw:97 "kvt: no sound: the ALSA device 'hw:97' did not open: .+"
check_line no_default default "kvt: no sound: the ALSA device 'default' did not open: .+"
check_line no_tone_device /nonexistent/spkr "kvt: no sound: '/nonexistent/spkr' did not open: No such file or directory"
# What opens and is no tone device is refused, and nothing is written to it.
check_line null_device /dev/null "kvt: no sound: '/dev/null' is not a tone device"
(cd "$work/site" && ALSA_CONFIG_PATH=$work/nodefault.conf FLAG_KVT_SOUND=PTY \
    python3 "$here/speaker_pty.py" "$work/pty.err" "$bin/kvt") >"$work/pty.out"
if grep -qx 'nuls 0' "$work/pty.out" && grep -qx 'exit 0' "$work/pty.out" &&
    grep -q 'DESTINATION FILE NAME OMITTED!!' "$work/pty.out" &&
    [[ $(head -n 1 "$work/pty.err") =~ ^"kvt: no sound: '/dev/pts/"[0-9]+"' is not a tone device"$ ]]; then
    ok "terminal_device: the panel, no event record on the terminal, and: $(head -n 1 "$work/pty.err")"
else
    fail "terminal_device:"$'\n'"$(grep -v '^line' "$work/pty.out")"$'\n'"$(cat "$work/pty.err")"
fi
# An unset variable whose default does not open is no error of the user's: only the
# panel's line.
(cd "$work/site" && ALSA_CONFIG_PATH=$work/nodefault.conf FLAG_KVT_SOUND= "$bin/kvt" </dev/null >"$work/unset.screen" 2>"$work/unset.err")
if [[ $? -eq 0 && $(cat "$work/unset.err") == "kvt: destination file name omitted" ]]; then
    ok "unset_no_default: the panel, exit 0, no line about the sound"
else
    fail "unset_no_default: standard error:"$'\n'"$(cat "$work/unset.err")"
fi
# With standard error on the terminal, the line there too, once, after the terminal is
# handed back (after the last escape sequence), on a line of its own.
(cd "$work/site" && ALSA_CONFIG_PATH=$work/nodefault.conf FLAG_KVT_SOUND=hw:97 TERM=xterm \
    script -qec "$bin/kvt" /dev/null </dev/null >"$work/tty.out" 2>&1)
after=$(LC_ALL=C sed 's/.*\x1b\[[0-9;?]*[A-Za-z]//' "$work/tty.out" | tr -d '\r' | grep -v '^$')
if grep -q 'DESTINATION FILE NAME OMITTED' "$work/tty.out" && [[ $(grep -c 'no sound' "$work/tty.out") == 1 ]] &&
    [[ $(tail -n 1 <<<"$after") =~ ^"kvt: no sound: the ALSA device 'hw:97' did not open: ".+$ ]]; then
    ok "no_device_terminal: the panel, then the line on the terminal: $(tail -n 1 <<<"$after")"
else
    fail "no_device_terminal: the terminal got:"$'\n'"$(cat -v "$work/tty.out")"
fi

# The tone device: tone_probe's timelines as events, each at its moment of the timeline
# (exact to the microsecond) and written about then; tones back to back without a silent
# event between them, the pause above hearing as silence, the end silent. How soon after
# its moment an event is written is the scheduler's to decide (a busy machine wakes the
# speaker's thread late): only a writer that falls behind by a stall is refused here.
tone_check() {  # NAME PROBE-ITEM...
    local name=$1
    shift
    python3 "$events" --stdout "$work/$name.timeline" -- "$probe" "$@" >"$work/$name.events"
    if python3 - "$work/$name.timeline" "$work/$name.events" <<'EOF2'; then
import sys
timeline = [l.split() for l in open(sys.argv[1])]
lines = open(sys.argv[2]).read().split("\n")
events = [tuple(float(x) for x in l.split()[1:]) for l in lines if l.startswith("event")]
# What the timeline must give: a tone's frequency at its start, and silence at its end
# unless the next tone starts there; a cut ends the tones before it (the speaker takes
# it a moment after the probe notes it).
want = []
tones = []
cuts = []  # (when the probe took the time, when the speaker had the cut)
for t in timeline:
    if t[0] == "tone":
        tones.append((float(t[1]), float(t[2]), float(t[3])))
    elif t[0] == "cut":
        cuts.append((float(t[1]), float(t[2]) if len(t) > 2 else float(t[1])))
        tones = [(start, min(end, float(t[1])), hz) for start, end, hz in tones]
for k, (start, end, hz) in enumerate(tones):
    value = round(hz) if hz < 20000 else 0
    if not want or want[-1][1] != value:
        want.append((start, value))
    if k + 1 == len(tones) or abs(tones[k + 1][0] - end) > 1e-6:
        if want[-1][1] != 0:
            want.append((end, 0))
problems = []
if "exit 0" not in lines:
    problems.append("not exit 0")
got = [(at, int(hz)) for at, arrived, hz in events]
if got and got[-1][1] == 0 and len(got) == len(want) + 1:
    got = got[:-1]  # the shutdown's own silence
if [g[1] for g in got] != [w[1] for w in want]:
    problems.append("events %s, want %s" % ([g[1] for g in got], [w[1] for w in want]))
else:
    for (at, hz), (moment, _), e in zip(got, want, events):
        # A cut lands when the speaker has it; the probe ends with a cut of its own at
        # the end of its last tone.
        done = next((d for c, d in cuts if abs(c - moment) < 1e-9), None)
        if moment == want[-1][0] and done is None:
            done = moment
        if done is not None:
            wrong = not moment - 1e-3 <= at <= done + 1e-3
        else:
            wrong = abs(at - moment) > 2e-6
        if wrong:
            problems.append("%d Hz at %.6f s, want %.6f" % (hz, at, moment))
        if not -1e-4 <= e[1] - e[0] <= 0.25:
            problems.append("%d Hz written %.1f ms after its moment" % (hz, (e[1] - e[0]) * 1e3))
if not events or events[-1][2] != 0:
    problems.append("the speaker is left sounding")
for p in problems:
    print(p)
sys.exit(1 if problems else 0)
EOF2
        ok "tone_device_$name: $(grep -c '^event' "$work/$name.events") events on the timeline"
    else
        fail "tone_device_$name:"
        cat "$work/$name.timeline" "$work/$name.events"
    fi
}
tone_check chime "${chime[@]}"
tone_check priority 600/198 30000/198 600/198 30000/198
tone_check alarms 500/66 750/165 30000/99 500/66 wait:100 400/4 420/4 440/4 460/5 480/5 500/5
tone_check cut 500/590 cut:100 wait:50 360/33

# kvt's missing-name panel on the tone device: the chime's tones in order until the end
# silences the speaker, before the chime is over (in the fifth tone, or just after it
# on a slow build).
(cd "$work/site" && python3 "$events" -- "$bin/kvt") >"$work/pcspkr.txt"
tones=$(awk '$1 == "event" && $4 != 0 { printf "%s ", $4 }' "$work/pcspkr.txt")
# (The sixth tone, where it began, did not sound whole.)
last=$(awk '$1 == "event" { v = $4; t = $2; if ($4 != 0 && ++n == 6) sixth = $2 }
    END { print v, (!sixth || t - sixth < 33 * 2048 / 1193180 - 0.0003) }' "$work/pcspkr.txt")
if grep -qx 'exit 0' "$work/pcspkr.txt" && [[ "500 360 500 360 500 360 " == "$tones"* && -n $tones && $last == "0 1" ]]; then
    ok "tone_device_kvt: the chime's tones ($tones), then silence before its end"
else
    fail "tone_device_kvt:"
    cat "$work/pcspkr.txt"
fi

# A signal in the middle of a tone: the speaker silenced before the program goes.
mkdir -p "$work/site/TFC" "$work/site/EXCH"
printf 'C:\\TRENDAL\r\nTFC\r\nEXCH\r\n' >"$work/site/FLG.PRM"
printf '%s\r\n' "DE KE 42" "ZZ 0123" "FLASH TEXT" "NNNN" >"$work/site/TFC/&KE42"
(cd "$work/site" && python3 "$events" --signal TERM -- "$bin/kvt" '&KE42') >"$work/signal.txt"
last=$(grep '^event' "$work/signal.txt" | tail -n 1 | cut -d' ' -f4)
if grep -qx 'exit 143' "$work/signal.txt" && [[ $last == 0 ]] && grep -q ' [1-9][0-9]*$' "$work/signal.txt"; then
    ok "tone_device_signal: SIGTERM in a tone, exit 143, the last event silence"
else
    fail "tone_device_signal:"
    cat "$work/signal.txt"
fi
[[ -z $(ls "$work/site/EXCH") ]] || fail "tone_device_signal: files left in EXCH: $(ls -A "$work/site/EXCH")"

e2e_done
