#!/usr/bin/env bash
# Ctrl-C and Ctrl-Break always reach a run of flag.exe, even when the parent that
# started it switched Ctrl-C off (SetConsoleCtrlHandler(NULL, TRUE), or a process group
# of its own): the move stops with 130, no traffic file and no temporary file are left,
# and standard error, redirected, says what ended it. The parent is ctrl_parent.exe; it
# delivers each event as the console does, by the system's control routine in the
# program (under Wine a Ctrl-C typed on the terminal reaches only the process in its
# foreground, the parent, and Ctrl-Break cannot be typed at all).
source "$(dirname "$0")/wine_lib.sh"
wine_init wine_ctrl_c
[[ -f $WINE_BIN/ctrl_parent.exe ]] || { echo "FAIL: $WINE_BIN/ctrl_parent.exe not built"; exit 1; }
windows_flag="Z:$(printf '%s' "$WINE_BIN/flag.exe" | tr / '\\')"

for parent in ignore group; do
    for event in Ctrl-C Ctrl-Break; do
        new_case "$event, parent $parent"
        {
            printf 'DE KE 42\r\n'
            for p in 1 2 3 4 5 6; do printf 'PP 0123\r\nPRIORITY TEXT\r\n'; done
            printf 'NNNN\r\n'
        } >"$SITE/EXCH/M42.M\$"
        send=c
        [[ $event == Ctrl-Break ]] && send=break
        start_pane "$(wine_line ctrl_parent.exe "$parent" "$send" ..\\trigger "$windows_flag" 42) 2>\"\$W/err\""
        wait_text "PRIORITY MESSAGE" 15 || fail "$CASE: no banner"
        sleep 0.3
        touch "$WORK/trigger"
        expect_exit 130 10
        [[ -z $(ls -A "$SITE/TFC") ]] && ok "$CASE: no traffic file, no temporary file" ||
            fail "$CASE: left in TFC: $(ls -A "$SITE/TFC")"
        [[ $(tr -d '\r' <"$WORK/err") == "flag: ended by $event" ]] &&
            ok "$CASE: the line: flag: ended by $event" ||
            fail "$CASE: standard error holds '$(cat -v "$WORK/err")'"
        end_case
    done
done

e2e_done
