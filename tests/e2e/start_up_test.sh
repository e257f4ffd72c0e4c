#!/usr/bin/env bash
# What the programs are started with: a closed standard input is an input that has
# ended (a panel's key wait ends at once, the terminal as it was), and a closed standard
# output or error gets no file of the program's (the traffic file holds only the
# traffic).
source "$(dirname "$0")/e2e_lib.sh"
e2e_init start_up

message=$'DE KE 42\r\nRR 0123\r\nTEXT\r\nNNNN\r\n'
traffic=$'*** \r\nDE KE 42\r\nRR 0123\r\nTEXT\r\n\r\n\r\n\r\n\r\nNNNN\r\n'

# A panel that waits for a key, with standard input closed: it ends by itself.
closed_input_case() {  # NAME PROGRAM ARGS...
    new_case "$1"
    shift
    start_pane "$(run_line "$@") <&-"
    expect_exit 0 5
    expect_clean
    end_case
}
closed_input_case "flag's panel with standard input closed" flag 42
closed_input_case "flag's syntax panel with standard input closed" flag
closed_input_case "kvt's panel with standard input closed" kvt '&KE42'

# The move with standard output and standard error closed: the screen goes nowhere, the
# traffic file is the traffic.
for closed in '>&-' '2>&-' '>&- 2>&-' '<&- >&- 2>&-'; do
    new_case "flag 42 $closed"
    printf '%s' "$message" >"$SITE/EXCH/M42.M\$"
    (cd "$SITE" && eval "ALSA_CONFIG_PATH=$ROOT/alsa.conf timeout 20 \"\$BIN/flag\" 42 $closed")
    RC=$?
    [[ $RC == 0 ]] && ok "$CASE: exit code 0" || fail "$CASE: exit code $RC"
    if [[ -f $SITE/TFC/\&KE42 ]] && cmp -s "$SITE/TFC/&KE42" <(printf '%s' "$traffic"); then
        ok "$CASE: the traffic file holds the traffic only"
    else
        fail "$CASE: the traffic file holds: $(cat -A "$SITE/TFC/&KE42" 2>&1 | head -c 300)"
    fi
    left=$(cd "$SITE" && find . -name '.*' ! -name . | tr '\n' ' ')
    [[ -z $left ]] && ok "$CASE: no temporary file" || fail "$CASE: left: $left"
done

e2e_done
