#!/usr/bin/env bash
# --help and --version of both programs and of the stand-ins, end to end: the text on
# standard output, exit 0, nothing on standard error, no file touched and, on a
# terminal, nothing of the screen; every other argument is still the program's own.
source "$(dirname "$0")/e2e_lib.sh"
e2e_init info_options
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$BIN/../CMakeCache.txt")

for program in flag kvt kelmor-send trendal kvt-receive; do
    new_case "$program-options"
    rm "$SITE/FLG.PRM"  # never read: a missing one would show its panel
    for option in --help --version; do
        (cd "$SITE" && "$BIN/$program" "$option" </dev/null >"$WORK/out" 2>"$WORK/err")
        rc=$?
        [[ $rc -eq 0 ]] && ok "$CASE: $option exits 0" || fail "$CASE: $option exits $rc"
        [[ -s $WORK/err ]] && fail "$CASE: $option writes to standard error: $(cat "$WORK/err")"
        grep -q $'\e' "$WORK/out" && fail "$CASE: $option writes an escape sequence"
        case $option in
            --help) first="Usage: $program " ;;
            --version) first="$program (flag-kvt) $version" ;;
        esac
        got=$(head -n 1 "$WORK/out")
        [[ $got == "$first"* ]] && ok "$CASE: $option: $got" || fail "$CASE: $option begins '$got'"
    done
    case $program in
        flag | kvt)
            if (cd "$SITE" && "$BIN/$program" --help | awk 'length > 80 { exit 1 }'); then
                ok "$CASE: --help fits 80 columns"
            else
                fail "$CASE: --help has lines over 80 columns"
            fi
            ;;
    esac
    listing=$(cd "$SITE" && find . | sort | tr '\n' ' ')
    [[ $listing == ". ./EXCH ./TFC " ]] && ok "$CASE: no file touched" || fail "$CASE: files: $listing"
done

# Any other argument is the program's: the panel it names, as before.
new_case other_arguments
transcript() {  # PROGRAM ARGS...: the plain text of its screens, input and output redirected
    (cd "$SITE" && "$BIN/$1" "${@:2}" </dev/null 2>/dev/null)
}
out=$(transcript flag -5)
[[ $out == *'EXCH\M-5.M$ NOT FOUND, CHECK MESSAGE NUMBER'* ]] && ok "$CASE: flag -5 looks for M-5.M\$" ||
    fail "$CASE: flag -5 shows: $out"
out=$(transcript flag --help 42)
[[ $out == *'EXCH\M--HELP 42.M$ NOT FOUND'* ]] && ok "$CASE: flag --help 42 is a message number" ||
    fail "$CASE: flag --help 42 shows: $out"
out=$(transcript kvt --HELP)
[[ $out == *'TFC\--HELP'*'RE-CHECK FILE NAME'* ]] && ok "$CASE: kvt --HELP is a file name" ||
    fail "$CASE: kvt --HELP shows: $out"

# On the terminal: the text where the cursor stood, the pane otherwise as it was.
new_case help_on_terminal
start_pane "$(run_line flag --help)"
expect_exit 0
rows=$(t capture-pane -p -t "$PANE" | sed '/^$/d')
want=$(cd "$SITE" && "$BIN/flag" --help | sed '/^$/d')
[[ $rows == "$want" ]] && ok "$CASE: the pane holds the usage alone" ||
    fail "$CASE: the pane shows:"$'\n'"$rows"
expect_clean
end_case

e2e_done
