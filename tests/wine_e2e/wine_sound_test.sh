#!/usr/bin/env bash
# The sound choice of the Windows build under Wine: unset plays on the default output
# (Wine's, into ALSA's file device), none and bell play nothing there, and a value that
# gives no sound says so in one line on standard error, as does the bell without a
# console; the panel and the exit code stay as they are.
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
    [[ $(tail -n 1 "$WORK/$name.lines") == "flag: FLG.PRM not found: "* ]] || problems+=("no panel line")
    [[ $(grep -v '^flag: FLG.PRM not found: ' "$WORK/$name.lines") == "$want" ]] ||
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
choice unset yes ""
choice empty yes "" ""
choice none no "" none
choice bell_without_console no "flag: no sound: the console bell did not open: standard output is not a console" bell
choice other_value no "flag: no sound: 'hw:1' is no sound output here (leave FLAG_KVT_SOUND unset, or set it to none or bell)" hw:1

e2e_done
