#!/usr/bin/env bash
# The diagnostic line of flag.exe and kvt.exe under Wine: with standard error to a file,
# every end but the normal one leaves there the one line that the Linux programs write
# for it (the DOS name, the Windows path and the system's own words for its refusal),
# with a CR LF line end; the normal end leaves nothing; with standard error on the
# console, nothing goes there. The exit codes stay the programs' own.
source "$(dirname "$0")/wine_lib.sh"
wine_init wine_diagnostic

message() { printf 'DE KE 42\r\nRR 0123\r\nTEXT\r\nNNNN\r\n' >"$SITE/EXCH/M42.M\$"; }
traffic() { printf 'DE KE 42\r\nRR 0123\r\nTEXT\r\n\r\n\r\n\r\n\r\nNNNN\r\n' >"$SITE/TFC/&KE42"; }
no_prm() { rm "$SITE/FLG.PRM"; }
moved() { message; traffic; }
no_traffic_directory() {
    message
    printf 'C:\\TRENDAL\r\nTRAFFIC\r\nEXCH\r\n' >"$SITE/FLG.PRM"
}
not_refiled() { printf '*** \r\nDE KE 42\r\nRR 0123\r\nNNNN\r\n' >"$SITE/TFC/&KE42"; }
no_exchange_directory() { traffic; rmdir "$SITE/EXCH"; }
nothing() { :; }

# One end with standard error to a file, input and output away. LINE is the line
# wanted, @SITE@ standing for the site's Windows path; one that ends in ": " must go on
# with the system's words, which differ from one Windows (or Wine) to the next.
diag_case() {  # NAME EXIT LINE SETUP PROGRAM ARGS...
    local name=$1 code=$2 line=$3 setup=$4 program=$5
    shift 5
    new_case "$name"
    line=${line//@SITE@/Z:${SITE//\//\\}}
    "$setup"
    (cd "$SITE" && ALSA_CONFIG_PATH=$ROOT/alsa.conf \
        "$WINE_RUN" "$WINE_PREFIX" "$WINE_BIN/$program.exe" "$@" </dev/null >"$WORK/out" 2>"$WORK/err")
    local rc=$?
    [[ $rc == "$code" ]] && ok "$CASE: exit code $rc" || fail "$CASE: exit code $rc, want $code"
    local got
    got=$(tr -d '\r' <"$WORK/err")
    if [[ -z $line ]]; then
        [[ ! -s $WORK/err ]] && ok "$CASE: nothing on standard error" ||
            fail "$CASE: standard error holds '$(cat -v "$WORK/err")'"
        end_case
        return
    fi
    local words=
    [[ $line == *': ' ]] && words=${got#"$line"}
    if [[ $(wc -l <"$WORK/err") != 1 || $(tail -c 2 "$WORK/err" | od -An -c | tr -d ' ') != '\r\n' ]]; then
        fail "$CASE: standard error is not one line with CR LF: '$(cat -v "$WORK/err")'"
    elif [[ $line == *': ' ]] && [[ $got == "$line"* && -n $words && $words != *[$'\n:']* ]]; then
        ok "$CASE: the line: $got"
    elif [[ $got == "$line" ]]; then
        ok "$CASE: the line: $got"
    else
        fail "$CASE: standard error holds '$got', want '$line'"
    fi
    end_case
}

diag_case "flag's normal end" 0 "" message flag 42
diag_case "flag's syntax panel" 0 "flag: no message number" nothing flag
diag_case "flag's parameter-file panel" 0 \
    "flag: FLG.PRM not found in @SITE@: see \"Starting from a site folder\" in README.txt for how a site is made" \
    no_prm flag 42
diag_case "flag's message-not-found panel" 0 \
    "flag: message file not found: File not found: EXCH\\M42.M\$ (EXCH\\M42.M\$): " nothing flag 42
diag_case "flag's already-moved panel" 0 "flag: already moved: TFC\\&KE42 (TFC\\&KE42)" moved flag 42
diag_case "flag's failure report" 255 "flag: Path not found: TRAFFIC\\&KE42 (TRAFFIC\\&KE42): " \
    no_traffic_directory flag 42
diag_case "kvt's normal end" 0 "" traffic kvt '&KE42'
diag_case "kvt's missing-name panel" 0 "kvt: destination file name omitted" nothing kvt
diag_case "kvt's refile panel" 0 "kvt: not refiled: TFC\\&KE42 (TFC\\&KE42)" not_refiled kvt '&KE42'
diag_case "kvt's transfer-not-opened panel and stop report" 0 \
    "kvt: transfer file not opened: Path not found: EXCH\\&KE42.R (EXCH\\&KE42.R): " \
    no_exchange_directory kvt '&KE42'

# On the console, standard error is the console: nothing but the panel.
new_case "standard error on the console"
model "$WORK/panel" --at keywait flag
start_pane "$(wine_line flag.exe)"
expect_console "flag's syntax panel" "$WORK/panel"
t send-keys -t "$PANE" x
expect_exit 0
t capture-pane -p -t "$PANE" | grep -q 'flag:' && fail "$CASE: the line on the console" ||
    ok "$CASE: no line on the console"
end_case

e2e_done
