#!/usr/bin/env bash
# The diagnostic line of every end but the normal one, for each panel and report of both
# programs and for an end by a signal: with standard error to a file, that one line
# there, exactly; with standard error on the terminal, nothing, the pane as the screen
# model leaves it. The exit codes stay those of the programs; the normal end says
# nothing either way.
source "$(dirname "$0")/e2e_lib.sh"
e2e_init diagnostic

message() { printf 'DE KE 42\r\nRR 0123\r\nTEXT\r\nNNNN\r\n' >"$SITE/EXCH/M42.M\$"; }
traffic() { printf 'DE KE 42\r\nRR 0123\r\nTEXT\r\n\r\n\r\n\r\n\r\nNNNN\r\n' >"$SITE/TFC/&KE42"; }

# What each case does to the site before the run.
no_prm() { rm "$SITE/FLG.PRM"; }
moved() { message; traffic; }
no_traffic_directory() {
    message
    printf 'C:\\TRENDAL\r\nC:TRAFFIC\r\nC:EXCH\r\n' >"$SITE/FLG.PRM"
}
not_refiled() { printf '*** \r\nDE KE 42\r\nRR 0123\r\nNNNN\r\n' >"$SITE/TFC/&KE42"; }
no_exchange_directory() { traffic; rmdir "$SITE/EXCH"; }
long_line() { head -c 40000 /dev/zero | tr '\0' 'X' >"$SITE/TFC/&KE42"; }
nothing() { :; }

where_text() { [[ $1 == file ]] && echo 'to a file' || echo 'on the terminal'; }

# One end, run twice. KEYWAIT is the text of the key wait that a key ends, or - when the
# program ends by itself; @SITE@ in LINE stands for the site's absolute path.
diag_case() {  # NAME EXIT LINE KEYWAIT SETUP PROGRAM ARGS...
    local name=$1 code=$2 wanted=$3 line keywait=$4 setup=$5
    shift 5
    local keys=()
    [[ $keywait != - ]] && keys=(--key 1:78)
    local where
    for where in file terminal; do
        new_case "$name, standard error $(where_text "$where")"
        line=${wanted//@SITE@/$SITE}
        "$setup"
        model "$WORK/end" "${keys[@]}" "$@" || { fail "$CASE: no model"; end_case; continue; }
        if [[ $where == file ]]; then
            start_pane "$(run_line "$@") 2>\"\$W/err\""
        else
            start_pane "$(run_line "$@")"
        fi
        if [[ $keywait != - ]]; then
            wait_text "$keywait" 5 || fail "$CASE: no key wait '$keywait'"
            sleep 0.4  # the reports pass over keys typed in their first moment
            t send-keys -t "$PANE" x
        fi
        expect_exit "$code"
        expect_pane "the screen as the model leaves it, nothing more" "$WORK/end" 2 --cursor
        if [[ $where == file ]]; then
            if [[ -z $line ]]; then
                [[ ! -s $WORK/err ]] && ok "$CASE: nothing on standard error" ||
                    fail "$CASE: standard error holds '$(cat -v "$WORK/err")'"
            elif [[ $(cat "$WORK/err") == "$line" ]] && [[ $(wc -l <"$WORK/err") == 1 ]]; then
                ok "$CASE: the line: $line"
            else
                fail "$CASE: standard error holds '$(cat -v "$WORK/err")', want '$line'"
            fi
        fi
        expect_clean
        end_case
    done
}

strike='Strike any Key'
hit='Hit any key to return to system'
not_found='No such file or directory'
site_help='see "FLG.PRM on the host" in the README for how a site is made'

diag_case "flag's normal end" 0 "" - message flag 42
diag_case "flag's syntax panel" 0 "flag: no message number" "$strike" nothing flag
diag_case "flag's parameter-file panel" 0 \
    "flag: FLG.PRM not found in @SITE@: $site_help" "$strike" \
    no_prm flag 42
diag_case "flag's message-not-found panel" 0 \
    "flag: message file not found: File not found: EXCH\\M42.M\$ (EXCH/M42.M\$): $not_found" \
    "$strike" nothing flag 42
diag_case "flag's already-moved panel" 0 "flag: already moved: TFC\\&KE42 (TFC/&KE42)" \
    "$strike" moved flag 42
diag_case "flag's failure report" 255 \
    "flag: Path not found: C:TRAFFIC\\&KE42 (TRAFFIC/&KE42): $not_found" "$hit" \
    no_traffic_directory flag 42

diag_case "kvt's normal end" 0 "" - traffic kvt '&KE42'
diag_case "kvt's missing-name panel" 0 "kvt: destination file name omitted" - nothing kvt
diag_case "kvt's installation panel" 0 \
    "kvt: FLG.PRM not found in @SITE@: $site_help" - no_prm kvt '&KE42'
diag_case "kvt's traffic-not-found panel" 0 \
    "kvt: traffic file not found: File not found: TFC\\&KE42 (TFC/&KE42): $not_found" - \
    nothing kvt '&ke42'
diag_case "kvt's refile panel" 0 "kvt: not refiled: TFC\\&KE42 (TFC/&KE42)" - \
    not_refiled kvt '&KE42'
diag_case "kvt's transfer-not-opened panel and stop report" 0 \
    "kvt: transfer file not opened: Path not found: EXCH\\&KE42.R (EXCH/&KE42.R): $not_found" \
    "$hit" no_exchange_directory kvt '&KE42'
diag_case "kvt's failure report" 255 "kvt: Illegal function call: TFC\\&KE42 (TFC/&KE42)" \
    "$hit" long_line kvt '&KE42'

# An end by a signal: the line from the handler, after the terminal is restored.
signal_case() {  # NAME SIGNAL WAITTEXT SETUP PROGRAM ARGS...
    local name=$1 sig=$2 text=$3 setup=$4
    shift 4
    local where
    for where in file terminal; do
        new_case "$name, standard error $(where_text "$where")"
        "$setup"
        if [[ $where == file ]]; then
            start_pane "$(run_line "$@") 2>\"\$W/err\""
        else
            start_pane "$(run_line "$@")"
        fi
        wait_text "$text" 5 || fail "$CASE: '$text' never showed"
        kill -s "$sig" "$(cat "$WORK/pid")"
        expect_exit $((128 + $(kill -l "$sig")))
        if [[ $where == file ]]; then
            [[ $(cat "$WORK/err") == "$name: ended by signal SIG$sig" ]] &&
                ok "$CASE: the line: $(cat "$WORK/err")" ||
                fail "$CASE: standard error holds '$(cat -v "$WORK/err")'"
        elif t capture-pane -p -t "$PANE" | grep -q 'ended by'; then
            fail "$CASE: the line on the terminal"
        else
            ok "$CASE: nothing on the terminal"
        fi
        expect_clean
        end_case
    done
}

signal_case flag TERM "$strike" nothing flag
signal_case kvt INT 'PLEASE WAIT' traffic kvt '&KE42'

# A sound device that FLAG_KVT_SOUND names and that does not open is said wherever
# standard error is, once the terminal is handed back: here flag's panel stays (its
# input has run out) and the line stands on the row below the prompt, once.
new_case "a named sound device that does not open, standard error on the terminal"
start_pane "FLAG_KVT_SOUND=hw:97 ALSA_CONFIG_PATH=/dev/null $(run_line flag) </dev/null"
expect_exit 0
prompt=$(t capture-pane -p -t "$PANE" | grep -n '^Strike any Key\.\.\.\.\.$' | cut -d: -f1)
below=$(t capture-pane -p -t "$PANE" | sed -n "$((${prompt:-0} + 1))p")
if [[ -n $prompt && $below =~ ^"flag: no sound: the ALSA device 'hw:97' did not open: ".+$ ]] &&
    [[ $(t capture-pane -p -t "$PANE" | grep -c 'no sound') == 1 ]]; then
    ok "$CASE: the panel, and below its prompt: $below"
else
    fail "$CASE: the pane holds:"$'\n'"$(t capture-pane -p -t "$PANE")"
fi
expect_clean
end_case

e2e_done
