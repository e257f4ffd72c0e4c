#!/usr/bin/env bash
# Signals against the real programs in tmux: SIGINT (Ctrl-C), SIGTERM, SIGHUP and
# SIGQUIT (Ctrl-\) during flag's move, in its alarm and in the wait after it, during
# kvt's alarm and its last wait with the transfer file open, and on a panel; SIGUSR1,
# SIGUSR2, SIGALRM, SIGVTALRM and SIGPROF in kvt's last wait and some in flag's alarm. Each end
# leaves the terminal's modes as they were, the pane's modes too, no partial file and
# no temporary file, an earlier transfer file as it was, and exit code 128 + the
# signal; closing the pane ends the run the same way. (The speaker is muted on the signal's path; ALSA's null and file devices
# cannot tell a muted stream from a dead one, so that is left to the speaker's tests.)
# SIGKILL during the move leaves no traffic file under its name, and the next
# run of flag still moves the message.
source "$(dirname "$0")/e2e_lib.sh"
e2e_init signals

priorities=1
message() {  # the message M42.M$ with $priorities Priority lines
    {
        printf 'DE KE 42\r\n'
        for ((p = 0; p < priorities; ++p)); do printf 'PP 0123\r\nPRIORITY TEXT\r\n'; done
        printf 'NNNN\r\n'
    } >"$SITE/EXCH/M42.M\$"
}
pair=PP
traffic() {  # the refiled traffic file &KE42 with one message of precedence $pair
    printf 'DE KE 42\r\n%s 0123\r\nTEXT\r\n\r\n\r\n\r\n\r\nNNNN\r\n' "$pair" >"$SITE/TFC/&KE42"
}
listing() { (cd "$SITE/$1" && ls -A | tr '\n' ' '); }

# Sends the signal: a key for INT and QUIT, kill for the others.
send_signal() {  # NAME
    case $1 in
    INT) t send-keys -t "$PANE" C-c ;;
    QUIT) t send-keys -t "$PANE" 'C-\' ;;
    *) kill -s "$1" "$(cat "$WORK/pid")" ;;
    esac
}

# One case: the program runs until the text shows, plus a delay; then the signal.
# DIR is the directory that must hold a temporary file at that moment and none after.
signal_case() {  # NAME SIGNAL TEXT DELAY DIR PROGRAM ARGS...
    local name=$1 sig=$2 text=$3 delay=$4 dir=$5
    shift 5
    new_case "$name"
    message
    traffic
    printf 'EARLIER TRANSFER\r\n' >"$SITE/EXCH/&KE42.R"
    [[ $1 == flag ]] && rm "$SITE/TFC/&KE42"
    cp "$SITE/EXCH/&KE42.R" "$WORK/earlier"
    local before=
    [[ $dir != - ]] && before=$(listing "$dir")
    start_pane "$(run_line "$@")"
    if ! wait_text "$text" 8; then
        fail "$CASE: '$text' never showed"
        end_case
        return
    fi
    sleep "$delay"
    if [[ $dir != - ]]; then
        if [[ $(listing "$dir") == *.* ]] && [[ $(listing "$dir") != "$before" ]]; then
            ok "$CASE: a temporary file in $dir when the signal comes"
        else
            fail "$CASE: no temporary file in $dir when the signal comes ($(listing "$dir"))"
        fi
    fi
    send_signal "$sig"
    local number
    number=$(kill -l "$sig")
    expect_exit $((128 + number)) 5
    if [[ $dir != - ]]; then
        [[ $(listing "$dir") == "$before" ]] && ok "$CASE: $dir as before: $before" ||
            fail "$CASE: $dir holds $(listing "$dir"), want $before"
    fi
    cmp -s "$WORK/earlier" "$SITE/EXCH/&KE42.R" && ok "$CASE: the earlier transfer file as it was" ||
        fail "$CASE: the earlier transfer file changed"
    expect_clean
    end_case
}

# flag: in the Priority alarm's tones (about two seconds); with two Priority lines, in
# the wait after the first alarm or as the second begins. The traffic file is being
# written all that time.
signal_case flag_alarm_int INT 'FILE CONTAINS PRIORITY' 0.3 TFC flag 42
signal_case flag_alarm_term TERM 'FILE CONTAINS PRIORITY' 0.3 TFC flag 42
signal_case flag_alarm_hup HUP 'FILE CONTAINS PRIORITY' 0.3 TFC flag 42
priorities=2
signal_case flag_move_quit QUIT 'FILE CONTAINS PRIORITY' 2.1 TFC flag 42
priorities=1
# kvt: in its Priority alarm (nothing is written yet), and in its last wait of three
# seconds, with the transfer file written but not yet closed.
signal_case kvt_alarm_term TERM 'FILE CONTAINS PRIORITY' 0.3 - kvt '&KE42'
pair=RR
signal_case kvt_wait_int INT 'PLEASE WAIT' 0.3 EXCH kvt '&KE42'
signal_case kvt_wait_hup HUP 'PLEASE WAIT' 0.3 EXCH kvt '&KE42'
# Every other signal whose default ends the process ends it the same way.
for sig in USR1 USR2 ALRM VTALRM PROF; do
    signal_case "kvt_wait_${sig,,}" "$sig" 'PLEASE WAIT' 0.3 EXCH kvt '&KE42'
done
for sig in USR1 ALRM; do
    signal_case "flag_alarm_${sig,,}" "$sig" 'FILE CONTAINS PRIORITY' 0.3 TFC flag 42
done
pair=PP
# Panels: flag's syntax panel waits for a key; kvt's stop report too.
signal_case flag_panel_term TERM 'Strike any Key' 0.1 - flag
signal_case flag_panel_int INT 'Strike any Key' 0.1 - flag
rmdir_exchange_case() {
    new_case kvt_stop_report_hup
    traffic
    rm -r "$SITE/EXCH"
    start_pane "$(run_line kvt '&KE42')"
    if wait_text 'Hit any key to return to system' 5; then
        send_signal HUP
        expect_exit 129 5
        [[ $(cd "$SITE" && find . | sort | tr '\n' ' ') == ". ./FLG.PRM ./TFC ./TFC/&KE42 " ]] &&
            ok "$CASE: no other file" || fail "$CASE: files: $(cd "$SITE" && find . | tr '\n' ' ')"
        expect_clean
    else
        fail "$CASE: no stop report"
    fi
    end_case
}
rmdir_exchange_case

# A real hang-up: the pane closed during the move. The terminal is gone, so only the
# files and the end of the process can be looked at.
new_case flag_pane_closed
message
start_pane "$(run_line flag 42)"
if wait_text 'FILE CONTAINS PRIORITY' 8; then
    pid=$(cat "$WORK/pid")
    t kill-pane -t "$PANE"
    for _ in $(seq 100); do
        state=$(ps -o stat= -p "$pid" 2>/dev/null)
        [[ -z $state || $state == Z* ]] && break
        sleep 0.02
    done
    [[ -z $state || $state == Z* ]] && ok "$CASE: the process ended" || fail "$CASE: still running ($state)"
    [[ -z $(listing TFC) ]] && ok "$CASE: no traffic file, no temporary file" ||
        fail "$CASE: TFC holds $(listing TFC)"
else
    fail "$CASE: no Priority banner"
fi
end_case

# SIGKILL cannot be caught: the temporary file may stay, the traffic file must not
# appear, and flag moves the message on the next run.
new_case flag_kill
message
start_pane "$(run_line flag 42)"
if wait_text 'FILE CONTAINS PRIORITY' 8; then
    sleep 0.3
    kill -s KILL "$(cat "$WORK/pid")"
    expect_exit 137 5
    [[ ! -e $SITE/TFC/\&KE42 ]] && ok "$CASE: no traffic file under its name ($(listing TFC)left)" ||
        fail "$CASE: a traffic file &KE42 after SIGKILL"
else
    fail "$CASE: no Priority banner"
fi
end_case
kept=$SITE
new_case flag_after_kill
rm -rf "$SITE"
mv "$kept" "$SITE"
start_pane "$(run_line flag 42)"
expect_exit 0 15
want=$(printf '*** \r\nDE KE 42\r\nPP 0123\r\nPRIORITY TEXT\r\n\r\n\r\n\r\n\r\nNNNN\r\n' | od -An -c)
[[ -e $SITE/TFC/\&KE42 ]] && [[ $(od -An -c <"$SITE/TFC/&KE42") == "$want" ]] &&
    ok "$CASE: the next run moves the message" || fail "$CASE: the next run did not move the message"
end_case

e2e_done
