#!/usr/bin/env bash
# The programs under tight limits of the shell. A file-size limit (ulimit -f 2) during
# flag's move is a failed write: the failure report "Disk full", exit code 255, no
# traffic file and no temporary file; for the stand-ins kelmor-send and trendal too, a
# refused write (exit status 1), nothing written and no temporary file. Too few descriptors (ulimit -n 4) or too little
# memory (ulimit -v 12000) never abort a start: flag and kvt run, without sound where the
# speaker cannot start, and end on their own panels or failure report; the terminal is
# as it was in every case.
source "$(dirname "$0")/e2e_lib.sh"
e2e_init limits

message() {  # LINES: the message M42.M$ with one Priority line and LINES text lines
    {
        printf 'DE KE 42\r\nPP 0123\r\n'
        for ((i = 0; i < $1; ++i)); do printf 'TEXT LINE %05d OF THE MESSAGE\r\n' "$i"; done
        printf 'NNNN\r\n'
    } >"$SITE/EXCH/M42.M\$"
}
traffic() {
    printf 'DE KE 42\r\nPP 0123\r\nPRIORITY TEXT\r\n\r\n\r\n\r\n\r\nNNNN\r\n' >"$SITE/TFC/&KE42"
}
# The command line of a program run under one limit of the shell.
limited() {  # LIMIT PROGRAM ARGS...
    local line="run sh -c 'ulimit $1 && exec \"\$0\" \"\$@\"' \"\$BIN/$2\""
    shift 2
    local a
    for a in "$@"; do line+=" $(printf '%q' "$a")"; done
    printf '%s' "$line"
}
screen_text() { t capture-pane -p -t "$PANE"; }
no_abort() {
    if screen_text | grep -Eq 'terminate called|Aborted|what\(\)'; then
        fail "$CASE: aborted: $(screen_text | grep -v '^$' | tail -3)"
    else
        ok "$CASE: no abort"
    fi
}
no_temporary() {
    local left
    left=$(cd "$SITE" && find . -name '.*' ! -name . | tr '\n' ' ')
    [[ -z $left ]] && ok "$CASE: no temporary file" || fail "$CASE: left: $left"
}

# ulimit -f 2: 2 KiB, and the message is some 150 KiB.
new_case flag_file_size_limit
message 5000
start_pane "$(limited '-f 2' flag 42)"
if wait_text 'Disk full in line No line number in module FLAG' 15; then
    ok "$CASE: the failure report \"Disk full\""
    sleep 0.5
    t send-keys -t "$PANE" x
else
    fail "$CASE: no failure report: $(screen_text | grep -v '^$' | tail -3)"
fi
expect_exit 255 5
[[ ! -e $SITE/TFC/\&KE42 ]] && ok "$CASE: no traffic file" || fail "$CASE: a traffic file was left"
no_temporary
expect_clean
end_case

# The stand-ins under the same limit: the write refused, never an end by SIGXFSZ.
stand_in_limited() {  # WHAT PROGRAM ARGS...
    local what=$1 status=0
    shift
    (cd "$SITE" && ulimit -f 2 && exec "$BIN/$@") >"$WORK/out" 2>"$WORK/err" || status=$?
    if [[ $status == 1 ]] && grep -q 'File too large' "$WORK/err"; then
        ok "$CASE: $what refused: $(cat "$WORK/err")"
    else
        fail "$CASE: $what: exit status $status: $(cat "$WORK/err")"
    fi
}

new_case kelmor_send_file_size_limit
stand_in_limited "the message file" kelmor-send --messages 5000 42
[[ ! -e $SITE/EXCH/M42.M\$ ]] && ok "$CASE: no message file" || fail "$CASE: a message file was left"
no_temporary
end_case

new_case trendal_file_size_limit
message 5000
mv "$SITE/EXCH/M42.M\$" "$SITE/TFC/&KE42"
printf '*** \r\n' >>"$SITE/TFC/&KE42"
cp "$SITE/TFC/&KE42" "$WORK/before"
stand_in_limited "the refiled traffic file" trendal '&KE42'
cmp -s "$SITE/TFC/&KE42" "$WORK/before" && ok "$CASE: the traffic file as it was" ||
    fail "$CASE: the traffic file changed"
no_temporary
end_case

# The sanitizers' own runtime needs descriptors of its own and far more address space
# than any such limit leaves: those runs only test the sanitizers.
if grep -qa __asan_init "$BIN/kvt"; then
    echo "skip ulimit -n and ulimit -v: the binaries are built with the sanitizers"
    e2e_done
fi

# ulimit -n 4: the three standard descriptors and one more. kvt reads FLG.PRM and the
# traffic file, then cannot create the transfer file: its transfer-not-opened panel
# and the stop report. The speaker opens its device beside the program and may hold
# the one descriptor just when the program opens a file: then the installation or the
# traffic-not-found panel, which end at once.
new_case kvt_four_descriptors
traffic
start_pane "$(limited '-n 4' kvt '&KE42')"
if wait_text 'Hit any key to return to system|FLG.PRM FILE NOT FOUND|RE-CHECK FILE NAME' 15; then
    ok "$CASE: kvt ran to its end: $(screen_text | grep -Eo 'STOP in line|FLG.PRM FILE NOT FOUND|RE-CHECK' | head -1)"
    if screen_text | grep -q 'Hit any key to return to system'; then
        sleep 0.5
        t send-keys -t "$PANE" x
    fi
else
    fail "$CASE: kvt did not run: $(screen_text | grep -v '^$' | tail -3)"
fi
expect_exit 0 5
no_abort
[[ -z $(ls -A "$SITE/EXCH") ]] && ok "$CASE: no transfer file" || fail "$CASE: EXCH holds $(ls -A "$SITE/EXCH")"
expect_clean
end_case

# flag cannot hold the message and the traffic file at once: "Too many files".
new_case flag_four_descriptors
message 3
start_pane "$(limited '-n 4' flag 42)"
if wait_text 'Too many files in line No line number in module FLAG|Strike any Key' 15; then
    ok "$CASE: flag ran to its end: $(screen_text | grep -Eo 'Too many files|Strike any Key' | head -1)"
    sleep 0.5
    t send-keys -t "$PANE" x
else
    fail "$CASE: flag did not run: $(screen_text | grep -v '^$' | tail -3)"
fi
wait_end 5 && [[ $RC == 255 || $RC == 0 ]] && ok "$CASE: exit code $RC" || fail "$CASE: exit code '$RC'"
no_abort
[[ ! -e $SITE/TFC/\&KE42 ]] && ok "$CASE: no traffic file" || fail "$CASE: a traffic file was left"
no_temporary
expect_clean
end_case

# ulimit -v 12000: no room for the speaker's thread; both programs do their work in
# silence.
new_case flag_little_memory
message 3
start_pane "$(limited '-v 12000' flag 42)"
expect_exit 0 15
no_abort
[[ $(head -c 10 "$SITE/TFC/&KE42" 2>/dev/null) == '*** '$'\r\n''DE K' ]] &&
    ok "$CASE: the message moved" || fail "$CASE: no traffic file"
no_temporary
expect_clean
end_case

new_case kvt_little_memory
traffic
start_pane "$(limited '-v 12000' kvt '&KE42')"
expect_exit 0 15
no_abort
[[ $(head -c 20 "$SITE/EXCH/&KE42.R" 2>/dev/null) == "ATS KE42 TFC (1 PP)"$'\r' ]] &&
    ok "$CASE: the transfer file written" || fail "$CASE: no transfer file"
no_temporary
expect_clean
end_case

e2e_done
