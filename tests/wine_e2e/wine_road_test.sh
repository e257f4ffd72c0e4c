#!/usr/bin/env bash
# The road of a message through flag.exe and kvt.exe under Wine in tmux, beside the
# Linux programs on a copy of the same site: the message source writes the message,
# flag moves it, the refiler refiles it, kvt transfers it. Each file the Windows
# programs write equals the Linux programs' byte for byte, each exit code too, and the
# screen at each end equals the model. Ctrl-C during the move ends flag.exe with 130 and
# leaves no traffic file and no temporary file. The chime, played through Wine's ALSA
# output into ALSA's file device, is six whole tones back to back.
source "$(dirname "$0")/wine_lib.sh"
wine_init wine_road

# The Linux program on the reference copy of the site, its input and output away.
linux_run() {  # PROGRAM ARGS...
    (cd "$REFERENCE" && ALSA_CONFIG_PATH=$ROOT/alsa.conf "$BIN/$1" "${@:2}" </dev/null >/dev/null 2>&1)
}

# A further run in the same site: a folder of its own for the pane's notes.
next_run() {  # LABEL
    WORK=$WORK-$1
    mkdir -p "$WORK"
    ln -s "$SITE" "$WORK/site"
    PANE=$PANE-$1
}

same_file() {  # NAME
    if cmp -s "$REFERENCE/$1" "$SITE/$1"; then
        ok "$CASE: $1 the same as on Linux, $(wc -c <"$SITE/$1") bytes"
    else
        fail "$CASE: $1 differs from the Linux program's"
    fi
}

no_temporary_files() {
    local left
    left=$(cd "$SITE" && find . -name '.*' -type f)
    [[ -z $left ]] && ok "$CASE: no temporary file" || fail "$CASE: temporary files left: $left"
}

new_case road
(cd "$SITE" && "$BIN/kelmor-send" --from "$KEL_SOURCE_DIR/examples/messages/42.txt" 42 >/dev/null)
REFERENCE=$WORK/reference
cp -r "$SITE" "$REFERENCE"
model "$WORK/moved" flag 42
start_pane "$(wine_line flag.exe 42)"
wait_text "MOVING KELMOR MESSAGE" 10 && ok "$CASE: the moving screen" || fail "$CASE: no moving screen"
expect_exit 0 30
linux_run flag 42
[[ $? == 0 ]] || fail "$CASE: the Linux flag failed"
same_file "TFC/&KE42"
expect_console "flag's end, the screen as the model's" "$WORK/moved"
no_temporary_files
end_case

(cd "$SITE" && "$BIN/trendal" '&KE42' >/dev/null) && (cd "$REFERENCE" && "$BIN/trendal" '&KE42' >/dev/null) ||
    fail "$CASE: the refiler failed"
next_run kvt
model "$WORK/transferred" kvt '&KE42'
start_pane "$(wine_line kvt.exe '&KE42')"
expect_exit 0 30
linux_run kvt '&KE42'
[[ $? == 0 ]] || fail "$CASE: the Linux kvt failed"
same_file "EXCH/&KE42.R"
expect_console "kvt's end, the screen as the model's" "$WORK/transferred"
no_temporary_files
end_case

new_case interrupted
{
    printf 'DE KE 42\r\n'
    for p in 1 2 3 4 5 6; do printf 'PP 0123\r\nPRIORITY TEXT\r\n'; done
    printf 'NNNN\r\n'
} >"$SITE/EXCH/M42.M\$"
start_pane "$(wine_line flag.exe 42)"
wait_text "PRIORITY MESSAGE" 10 || fail "$CASE: no banner"
sleep 0.5
t send-keys -t "$PANE" C-c
expect_exit 130 10
[[ -z $(ls -A "$SITE/TFC") ]] && ok "$CASE: no traffic file, no temporary file" ||
    fail "$CASE: left in TFC: $(ls -A "$SITE/TFC")"
end_case

new_case chime
cat >"$WORK/record.conf" <<CONF
pcm.!default {
    type file
    slave.pcm { type null }
    file "$WORK/chime.raw"
    format "raw"
}
CONF
step=$(python3 -c 'print(2048 / 1193180)')
python3 - "$step" >"$WORK/chime.txt" <<'PY'
import sys
step = float(sys.argv[1])
for k in range(6):
    divisor = 3314 if k % 2 else 2386
    start, end = k * 33 * step, (k + 1) * 33 * step
    print("tone %.9f %.9f %.6f %d" % (start, end, 1193180 / divisor, divisor))
PY
# Wine carries the stream to ALSA through a mixer of its own, which loses or adds a
# millisecond or two now and then while the Wine process starts (once 3.2 ms, under the
# load of the whole suite): each tone is checked for its frequency, its order and its
# place within 2.5 ms, and a chime that is only off in time is recorded once more. (The
# stream itself is exact to the sample: the tone stream's unit tests run under Wine too.)
chime_off() {  # the worst error in ms; fails unless six tones in order, each within 2.5 ms
    [[ $(grep -c '^error ' "$WORK/chime.out") == 6 ]] &&
        awk 'function abs(x) { return x < 0 ? -x : x }
             /^error / { for (i = 2; i <= 3; ++i) if (abs($i) > worst) worst = abs($i)
                         if (abs($4) > 0.01) bad = 1 }
             END { printf "%.3f", worst * 1000; exit bad || worst > 0.0025 }' "$WORK/chime.out"
}
in_tune() {  # six tones recorded, each of its frequency
    [[ $(grep -c '^error ' "$WORK/chime.out") == 6 ]] &&
        awk '/^error / && ($4 > 0.01 || $4 < -0.01) { bad = 1 } END { exit bad }' "$WORK/chime.out"
}
for attempt in 1 2; do
    rm -f "$WORK/chime.raw"
    # The panel's chime, and a key for its wait once the chime is over.
    (cd "$SITE" && (sleep 1.5; printf x) | ALSA_CONFIG_PATH=$WORK/record.conf \
        "$WINE_RUN" "$WINE_PREFIX" "$WINE_BIN/flag.exe" >/dev/null 2>"$WORK/chime.err")
    rc=$?
    python3 "$E2E_DIR/speaker_measure.py" "$WORK/chime.raw" "$WORK/chime.txt" --errors \
        --report >"$WORK/chime.out" 2>&1
    [[ $rc == 0 && -s $WORK/chime.raw ]] && in_tune && ! worst=$(chime_off) && ((attempt == 1)) ||
        break
    echo "    the first recording was off; recorded once more:" >&2
    sed 's/^/    /' "$WORK/chime.out" >&2
done
[[ $rc == 0 ]] && ok "$CASE: exit code 0" || fail "$CASE: exit code $rc"
if [[ ! -s $WORK/chime.raw ]]; then
    fail "$CASE: nothing recorded: Wine did not play through ALSA's file device"
elif worst=$(chime_off); then
    ok "$CASE: the chime as recorded, six tones in order, the worst $worst ms off"
else
    fail "$CASE: the chime as recorded differs from its timeline:"
    sed 's/^/    /' "$WORK/chime.out"
fi
end_case

e2e_done
