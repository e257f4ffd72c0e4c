#!/usr/bin/env bash
# The sound choice of the Windows build under Wine: unset plays on the default output
# (Wine's, into ALSA's file device), none and bell play nothing there, and a value that
# gives no sound says so in one line on standard error, as does the bell without a
# console; the panel and the exit code stay as they are. A Flash alarm's sweeps, recorded,
# hold their tones in order at their pitches.
source "$(dirname "$0")/wine_lib.sh"
wine_init wine_sound
WORK=$ROOT/sound

mkdir -p "$WORK"
cat >"$WORK/record.conf" <<CONF
pcm.!default {
    type file
    slave.pcm { type null }
    file "$WORK/rec.raw"
    format "raw"
}
CONF
mkdir -p "$WORK/site"

# flag.exe without FLG.PRM: its panel and chime, then the end (input is used up).
choice() {  # NAME RECORDED(yes/no) STDERR [VALUE]
    local name=$1 recorded=$2 want=$3
    rm -f "$WORK/rec.raw"
    (cd "$WORK/site" && env ${4+FLAG_KVT_SOUND="$4"} ALSA_CONFIG_PATH="$WORK/record.conf" \
        "$WINE_RUN" "$WINE_PREFIX" "$WINE_BIN/flag.exe" </dev/null >"$WORK/$name.out" 2>"$WORK/$name.err")
    local rc=$? problems=()
    ((rc == 0)) || problems+=("exit $rc")
    grep -q 'FLG.PRM NOT FOUND' "$WORK/$name.out" || problems+=("no panel")
    # Besides the panel's own line, only the line about the sound, where one is due (the
    # lines end in CR LF, as Windows ends them).
    tr -d '\r' <"$WORK/$name.err" >"$WORK/$name.lines"
    [[ $(tail -n 1 "$WORK/$name.lines") == "flag: FLG.PRM not found in "* ]] || problems+=("no panel line")
    [[ $(grep -v '^flag: FLG.PRM not found in ' "$WORK/$name.lines") == "$want" ]] ||
        problems+=("standard error: $(cat "$WORK/$name.err")")
    if [[ $recorded == yes ]]; then
        [[ -s $WORK/rec.raw ]] || problems+=("nothing played on the default output")
    else
        [[ ! -s $WORK/rec.raw ]] || problems+=("the default output played")
    fi
    if ((${#problems[@]} == 0)); then
        ok "$name: the panel, exit 0, ${want:-no line about the sound}"
    else
        fail "$name: ${problems[*]}"
    fi
}
# Wine loads its audio driver at the prefix's first open of an output, which can take
# longer than the chime lasts (the speaker then plays only what is still due): one run
# first, whose recording is not looked at.
(cd "$WORK/site" && ALSA_CONFIG_PATH="$WORK/record.conf" \
    "$WINE_RUN" "$WINE_PREFIX" "$WINE_BIN/flag.exe" </dev/null >/dev/null 2>&1)
choice unset yes ""
choice empty yes "" ""
choice none no "" none
choice bell_without_console no "flag: no sound: the console bell did not open: standard output is not a console" bell
choice other_value no "flag: no sound: 'hw:1' is no sound output here (leave FLAG_KVT_SOUND unset, or set it to none or bell)" hw:1

# The Flash alarm: sweeps of 31 tones, 400 to 1000 Hz in steps of 20, each queued one
# player step (1.7 ms) before the one before it ends. What is heard is asserted: the
# tones in the sweep's order at their pitches. How closely each follows the one before
# is up to how soon the machine wakes the program (a busy one wakes it late and leaves a
# gap, or a tone unheard): that is shown here, and measured by bench/speaker_timing.sh
# on Linux.
mkdir -p "$WORK/flash/TRAFFIC" "$WORK/flash/EXCHANGE"
printf 'C:\\TRENDAL\r\nTRAFFIC\r\nEXCHANGE\r\n' >"$WORK/flash/FLG.PRM"
printf '%s\r\n' "DE KE 7" "ZZ 0123" "FLASH TEXT" "NNNN" >"$WORK/flash/EXCHANGE/M7.M\$"
rm -f "$WORK/rec.raw"
(cd "$WORK/flash" && ALSA_CONFIG_PATH=$WORK/record.conf "$WINE_RUN" "$WINE_PREFIX" \
    "$WINE_BIN/flag.exe" 7 </dev/null >/dev/null 2>"$WORK/flash.err")
rc=$?
python3 "$E2E_DIR/speaker_measure.py" "$WORK/rec.raw" - >"$WORK/pieces.txt" 2>&1
python3 "$E2E_DIR/speaker_measure.py" "$WORK/rec.raw" --gaps >"$WORK/gaps.txt" 2>&1
# The tones heard, in order: each sweep's 31, the last perhaps cut short by the end.
sweep=$(python3 - "$WORK/pieces.txt" <<'EOF'
import sys
# A tone that a late device broke in two is one tone heard twice: the pieces of one
# pitch in a row are one, and a fragment of less than two periods has no pitch to tell.
hz = []
for l in open(sys.argv[1]):
    if not l.startswith("piece"):
        continue
    length, f = float(l.split()[2]), float(l.split()[3])
    if f <= 0 or length < 2 / f:
        continue
    if not hz or abs(hz[-1] - f) > 0.01 * f:
        hz.append(f)
# Each tone a step of the sweep on from the one before (a sweep starts again at 400
# after 1000). A tone that the program queued too late to be heard at all (a busy
# machine held it up longer than the tone lasts) is a step left out: a few may be; none
# is out of order or off pitch. (Where the output opened late the first tones are not
# heard either: the sweep goes on from the first one that is.)
steps = [round((h - 400) / 20) for h in hz]
wrong = [k for k, (h, n) in enumerate(zip(hz, steps))
         if not 0 <= n <= 30 or abs(h - (400 + 20 * n)) > 0.01 * h]
left_out = sum((b - a - 1) % 31 for a, b in zip(steps, steps[1:]))
if len(hz) < 31 or wrong or left_out > len(hz) // 20:
    print("tones %s" % " ".join("%.0f" % h for h in hz))
    sys.exit(1)
print("%d tones, %d sweeps, %d left out" % (len(hz), len(hz) // 31, left_out))
EOF
)
seconds=$(python3 -c 'import os, sys; print("%.1f" % (os.path.getsize(sys.argv[1]) / 96000))' "$WORK/rec.raw" 2>/dev/null)
if [[ $rc -ne 0 || ! -s $WORK/flash/TRAFFIC/\&KE7 ]]; then
    fail "flash_sweeps: exit $rc, no traffic file: $(cat "$WORK/flash.err")"
elif [[ $sweep == *" left out" ]]; then
    ok "flash_sweeps: the Flash alarm recorded ($seconds s), in order: $sweep ($(tail -n 1 "$WORK/gaps.txt"))"
else
    fail "flash_sweeps: $sweep"
fi

e2e_done
