#!/usr/bin/env bash
# kvt ships what it counted: a traffic file replaced by another one (a rename over it)
# or changed in place (appended to, or rewritten at the same size with its modification
# time put back, as cp -p or rsync -t --inplace leave it) while kvt sounds its Priority
# alarm, between the census and the copy, ends in the failure report "Permission
# denied" with exit code 255; the earlier
# transfer file stays as it was, no temporary file is left and the terminal is as it
# was. The same run without a change ships the traffic.
source "$(dirname "$0")/e2e_lib.sh"
e2e_init kvt_swap

traffic() {  # FILE: the refiled traffic of one Priority message
    printf 'DE KE 42\r\nPP 0123\r\nPRIORITY TEXT\r\n\r\n\r\n\r\n\r\nNNNN\r\n' >"$1"
}

screen_text() { t capture-pane -p -t "$PANE"; }

swap_case() {  # NAME CHANGE (replace, append, rewrite or none)
    new_case "$1"
    local change=$2
    traffic "$SITE/TFC/&KE42"
    printf 'EARLIER TRANSFER\r\n' >"$SITE/EXCH/&KE42.R"
    cp "$SITE/EXCH/&KE42.R" "$WORK/earlier"
    start_pane "$(run_line kvt '&KE42')"
    if ! wait_text 'FILE CONTAINS PRIORITY' 8; then
        fail "$CASE: no Priority banner"
        end_case
        return
    fi
    case $change in
    replace)
        # The refile undone by another operator: markers back, a new file put in place.
        { printf '*** \r\n'; traffic /dev/stdout; } >"$SITE/TFC/.new"
        mv "$SITE/TFC/.new" "$SITE/TFC/&KE42"
        ;;
    append) printf 'DE KE 43\r\nZZ 0124\r\nNNNN\r\n' >>"$SITE/TFC/&KE42" ;;
    rewrite)
        # A refile marker over the first line's first bytes, the file's time put back.
        touch -r "$SITE/TFC/&KE42" "$WORK/time"
        printf '*** \r\n' | dd of="$SITE/TFC/&KE42" conv=notrunc status=none
        touch -r "$WORK/time" "$SITE/TFC/&KE42"
        ;;
    esac
    if [[ $change == none ]]; then
        expect_exit 0 15
        [[ $(head -c 20 "$SITE/EXCH/&KE42.R") == "ATS KE42 TFC (1 PP)"$'\r' ]] &&
            ok "$CASE: the transfer file shipped" || fail "$CASE: no new transfer file"
    else
        if wait_text 'Hit any key to return to system' 15 &&
            screen_text | grep -q 'Permission denied in line No line number in module KVT'; then
            ok "$CASE: the failure report \"Permission denied\""
            sleep 0.5
            t send-keys -t "$PANE" x
        else
            fail "$CASE: no failure report: $(t capture-pane -p -t "$PANE" | grep -v '^$' | tail -3)"
        fi
        expect_exit 255 5
        cmp -s "$WORK/earlier" "$SITE/EXCH/&KE42.R" && ok "$CASE: the earlier transfer file as it was" ||
            fail "$CASE: the earlier transfer file changed"
    fi
    local left
    left=$(cd "$SITE" && find . -name '.*' ! -name . | tr '\n' ' ')
    [[ -z $left ]] && ok "$CASE: no temporary file" || fail "$CASE: left: $left"
    expect_clean
    end_case
}

swap_case replaced_during_alarm replace
swap_case appended_during_alarm append
swap_case rewritten_in_place_time_put_back rewrite
swap_case unchanged none

e2e_done
