#!/usr/bin/env bash
# The sound choice of the Windows build under Wine: unset plays on the default output
# (Wine's, into ALSA's file device), none and bell play nothing there, and a value that
# gives no sound says so in one line on standard error, as does the bell without a
# console; the panel and the exit code stay as they are. A Flash alarm's sweeps, recorded,
# hold no gap between their tones.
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

# The Flash alarm: sweeps of 31 tones back to back, each queued one player step (1.7 ms)
# before the one before it ends; a wait that ends late leaves a gap. A loaded machine can
# delay a run now and then (as on Linux): a recording with gaps is made once more.
mkdir -p "$WORK/flash/TRAFFIC" "$WORK/flash/EXCHANGE"
printf 'C:\\TRENDAL\r\nTRAFFIC\r\nEXCHANGE\r\n' >"$WORK/flash/FLG.PRM"
printf '%s\r\n' "DE KE 7" "ZZ 0123" "FLASH TEXT" "NNNN" >"$WORK/flash/EXCHANGE/M7.M\$"
for attempt in 1 2; do
    rm -f "$WORK/rec.raw" "$WORK/flash/TRAFFIC/"*
    (cd "$WORK/flash" && ALSA_CONFIG_PATH=$WORK/record.conf "$WINE_RUN" "$WINE_PREFIX" \
        "$WINE_BIN/flag.exe" 7 </dev/null >/dev/null 2>"$WORK/flash.err")
    rc=$?
    python3 "$E2E_DIR/speaker_measure.py" "$WORK/rec.raw" --gaps >"$WORK/gaps.txt"
    grep -qx 'gaps 0 longest 0.000' "$WORK/gaps.txt" && break
    echo "    recording $attempt: $(tail -n 1 "$WORK/gaps.txt"); recorded once more" >&2
done
seconds=$(python3 -c 'import os, sys; print("%.1f" % (os.path.getsize(sys.argv[1]) / 96000))' "$WORK/rec.raw" 2>/dev/null)
if [[ $rc -ne 0 || ! -s $WORK/flash/TRAFFIC/\&KE7 ]]; then
    fail "flash_gapless: exit $rc, no traffic file: $(cat "$WORK/flash.err")"
elif grep -qx 'gaps 0 longest 0.000' "$WORK/gaps.txt"; then
    ok "flash_gapless: the Flash alarm recorded ($seconds s), no gap between its tones"
else
    fail "flash_gapless: $(tail -n 1 "$WORK/gaps.txt"):"$'\n'"$(head -n 10 "$WORK/gaps.txt")"
fi

e2e_done
