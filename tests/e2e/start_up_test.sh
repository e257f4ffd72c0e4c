#!/usr/bin/env bash
# What the programs are started with: a closed standard input is an input that has
# ended (a panel's key wait ends at once, the terminal as it was), and a closed standard
# output or error gets no file of the program's (the traffic file holds only the
# traffic). An argument typed in the locale's characters is taken in the PC's: flag 42Ä
# moves M42Ä.M$ (into &KE42), and kvt &KE42Ä ships &KE42Ä as &KE42Ä.R, in a UTF-8 locale
# and in a Latin-1 one alike; a character that the PC lacks is none of its names.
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

# Runs PROGRAM ARGS in the site with output redirected; the exit code in RC.
run_in_site() {
    (cd "$SITE" && ALSA_CONFIG_PATH=$ROOT/alsa.conf timeout 20 "$BIN/$1" "${@:2}" \
        </dev/null >"$WORK/out" 2>"$WORK/err")
    RC=$?
}

for locale in C.UTF-8 en_US.ISO-8859-1; do
    new_case "flag and kvt with the argument 42Ä in $locale"
    printf '%s' "$message" >"$SITE/EXCH/M42Ä.M\$"
    typed=42Ä
    [[ $locale == *ISO-8859-1 ]] && typed=42$'\xC4'
    LC_ALL=$locale run_in_site flag "$typed"
    [[ $RC == 0 ]] && ok "$CASE: flag's exit code 0" || fail "$CASE: flag's exit code $RC"
    if cmp -s "$SITE/TFC/&KE42" <(printf '%s' "$traffic"); then
        ok "$CASE: M42Ä.M\$ moved into &KE42"
    else
        fail "$CASE: TFC holds $(ls -A "$SITE/TFC" | tr '\n' ' '); out: $(tr -s ' \n' ' ' <"$WORK/out" | head -c 300)"
    fi
    printf '%s' "${traffic#$'*** \r\n'}" >"$SITE/TFC/&KE42Ä"
    LC_ALL=$locale run_in_site kvt "&KE$typed"
    [[ $RC == 0 ]] && ok "$CASE: kvt's exit code 0" || fail "$CASE: kvt's exit code $RC"
    if cmp -s <(head -n 1 "$SITE/EXCH/&KE42Ä.R" 2>/dev/null) <(printf 'ATS KE42\x8E TFC (1 R)\r\n'); then
        ok "$CASE: &KE42Ä shipped as &KE42Ä.R, its name in the header in the PC's characters"
    else
        fail "$CASE: EXCH holds $(ls -A "$SITE/EXCH" | tr '\n' ' ')"
    fi
done

new_case "flag with a character that the PC lacks"
printf '%s' "$message" >"$SITE/EXCH/M42€.M\$"
printf '%s' "$message" >"$SITE/EXCH/M42?.M\$"
run_in_site flag 42€
[[ $RC == 0 ]] && ok "$CASE: exit code 0" || fail "$CASE: exit code $RC"
grep -q 'FILE NOT FOUND' "$WORK/out" && ok "$CASE: the panel of a message not found" ||
    fail "$CASE: no panel: $(tr -s ' \n' ' ' <"$WORK/out" | head -c 300)"
[[ -z $(ls -A "$SITE/TFC") ]] && ok "$CASE: no traffic file" || fail "$CASE: TFC holds $(ls -A "$SITE/TFC")"

e2e_done
