#!/usr/bin/env bash
# Two runs that would write one file, each in a pane of its own on one site. Exactly
# one writes it; the other ends with the failure report "Permission denied" (or, for
# kvt, the panel of a transfer file it cannot open) and changes nothing, and a refile
# done with trendal between the two is never undone. Where the test runs as root, the
# second run is also made by another user in a shared (sticky, world-writable) traffic
# directory, and twenty pairs of runs by root and by a user made for the test start
# together, each first in turn, half of them with a umask that makes their files 0600:
# in each, exactly one writes and the other ends with "Permission denied", whoever runs
# them.
source "$(dirname "$0")/e2e_lib.sh"
source "$(dirname "$0")/test_user.sh"
e2e_init concurrent

# A run in a pane and a folder of its own, on the case's site.
run_in() {  # LABEL CMD
    use_run "$1"
    mkdir -p "$WORK"
    ln -s "$SITE" "$WORK/site"
    start_pane "$2"
}
use_run() {  # LABEL
    WORK=$CASE_DIR/$1
    PANE=c$case_number$1
}

# The failure report's key wait: the report on its row, then a key after the pause.
answer_report() {  # WHAT REPORT_PATTERN
    if wait_text 'Hit any key to return to system' 5; then
        if t capture-pane -p -t "$PANE" | grep -Eq -- "$2"; then
            ok "$CASE: $1"
        else
            fail "$CASE: $1: the pane shows:"
            t capture-pane -p -t "$PANE" | grep -v '^$' | sed 's/^/    /'
        fi
        sleep 0.4
        t send-keys -t "$PANE" x
    else
        fail "$CASE: $1: no failure report"
    fi
}

expect_bytes() {  # WHAT FILE EXPECTED
    if [[ -f $2 ]] && [[ $(cat -A "$2") == $(printf '%s' "$3" | cat -A) ]]; then
        ok "$CASE: $1"
    else
        fail "$CASE: $1: the file holds: $(cat -A "$2" 2>&1 | tr '\n' ' ')"
    fi
}

no_temporary_files() {
    local left
    left=$(find "$SITE" -name '.*' -print)
    [[ -z $left ]] && ok "$CASE: no temporary file left" || fail "$CASE: left behind: $left"
}

# Two Flash alarms: about eight seconds of writing, then three of waiting.
message=$'DE STATION\r\nZZ 045\r\nTEXT\r\nZZ 046\r\nNNNN\r\n'
refiled=$'DE STATION\r\nZZ 045\r\nTEXT\r\nZZ 046\r\n\r\n\r\n\r\n\r\nNNNN\r\n'
denied='^Permission denied in line No line number in module FLAG     at address '
denied+='[0-9A-F]{4}:[0-9A-F]{4}$'

# Two flag runs on one number: the second starts five seconds into the first's writing,
# and trendal refiles the traffic as soon as the first has ended, while a second run
# that had gone on would still be writing.
two_flags() {  # LABEL [UID of the second run]
    new_case "$1"
    CASE_DIR=$WORK
    printf '%s' "$message" >"$SITE/EXCH/M42.M\$"
    local second
    second=$(run_line flag 42)
    if [[ -n ${2:-} ]]; then
        chmod 755 "$ROOT" "$CASE_DIR"
        chmod 1777 "$SITE/TFC"
        second=${second/#run /run setpriv --reuid=$2 --regid=$2 --clear-groups }
    fi
    run_in first "$(run_line flag 42)"
    if ! wait_text 'FILE CONTAINS FLASH' 10; then
        fail "$CASE: the first run shows no Flash banner"
        return
    fi
    sleep 5
    run_in second "$second"
    if [[ -n ${2:-} ]] && wait_text 'Hit any key to return to system' 5; then
        local uid
        uid=$(ps -o uid= -p "$(cat "$WORK/pid")" | tr -d ' ')
        if [[ $uid == "$2" ]]; then
            ok "$CASE: the second run is uid $uid's"
        else
            fail "$CASE: the second run is uid '$uid''s"
        fi
    fi
    answer_report "the second run ends in the failure report \"Permission denied\"" "$denied"
    use_run first
    expect_exit 0 15
    local out
    if out=$(cd "$SITE" && "$BIN/trendal" '&KE42' 2>&1); then
        ok "$CASE: trendal refiles the traffic: $out"
    else
        fail "$CASE: trendal: $out"
    fi
    use_run second
    expect_exit 255 15
    expect_bytes "the refiled traffic file stays refiled" "$SITE/TFC/&KE42" "$refiled"
    no_temporary_files
    end_case
    use_run first
    end_case
}

two_flags "two flag runs on one number, trendal between them"
if [[ $(id -u) -eq 0 ]]; then
    two_flags "flag by root, then by uid 65534, in a shared traffic directory" 65534
else
    echo "skip: the second run by another user needs root"
fi

# Two kvt runs on one name: the second reaches its transfer file while the first waits
# after its copy, with the transfer file not yet closed.
new_case "two kvt runs on one name"
CASE_DIR=$WORK
printf 'DE STATION\r\nTEXT\r\nNNNN\r\n' >"$SITE/TFC/&KE42"
run_in first "$(run_line kvt '&KE42')"
if wait_text 'PLEASE WAIT' 10; then
    run_in second "$(run_line kvt '&KE42')"
    if wait_text 'Hit any key to return to system' 5; then
        rows=$(t capture-pane -p -t "$PANE")
        [[ $(sed -n 12p <<<"$rows") == *'EXCH\&KE42.R NOT FOUN'* ]] &&
            ok "$CASE: the second run shows the transfer file it cannot open" ||
            fail "$CASE: row 12 of the second run is '$(sed -n 12p <<<"$rows")'"
        sleep 0.4
        t send-keys -t "$PANE" x
    else
        fail "$CASE: the second run shows no stop report"
    fi
    expect_exit 0
    use_run first
    expect_exit 0 10
    expect_bytes "the transfer file as the first run wrote it" "$SITE/EXCH/&KE42.R" \
        $'ATS KE42 TFC ()\r\n\r\nDE STATION\r\nTEXT\r\nNNNN\r\n'
    no_temporary_files
else
    fail "$CASE: the first run shows no PLEASE WAIT"
fi

# Twenty pairs, each on a number of its own, all at once.
if make_test_user; then
    new_case "twenty pairs of runs by root and by $TEST_USER"
    chmod 755 "$ROOT" "$WORK" "$SITE"
    chmod 1777 "$SITE/TFC"
    pairs=20
    for ((n = 1; n <= pairs; ++n)); do
        printf '%s' "$message" >"$SITE/EXCH/M$n.M\$"
        mask=022
        ((n % 2)) && mask=077
        users=(root "$TEST_USER")
        ((n % 4 >= 2)) && users=("$TEST_USER" root)
        for ((r = 0; r < 2; ++r)); do
            as=()
            [[ ${users[r]} != root ]] && as=(setpriv --reuid="$TEST_UID" --regid="$TEST_GID" --clear-groups)
            (cd "$SITE" && umask "$mask" && ALSA_CONFIG_PATH=$ROOT/alsa.conf exec timeout 60 \
                "${as[@]}" "$BIN/flag" "$n" </dev/null >"$WORK/out$n.$r" 2>&1) &
            echo "$! ${users[r]}" >"$WORK/pid$n.$r"
            ((r == 0)) && sleep "0.0$((n % 4))"
        done
    done
    for ((n = 1; n <= pairs; ++n)); do
        codes=()
        for ((r = 0; r < 2; ++r)); do
            read -r pid user <"$WORK/pid$n.$r"
            wait "$pid"
            codes+=("$?:$user")
        done
        winners=0 losers=0
        for ((r = 0; r < 2; ++r)); do
            case ${codes[r]} in
            0:*) winners=$((winners + 1)) ;;
            255:*) grep -Eq -- "$denied" "$WORK/out$n.$r" && losers=$((losers + 1)) ;;
            esac
        done
        if ((winners == 1 && losers == 1)); then
            ok "$CASE: pair $n: one wrote, the other was denied (${codes[*]})"
        else
            fail "$CASE: pair $n: ${codes[*]}: $(tr -s ' \n' ' ' <"$WORK/out$n.0" | tail -c 120) | $(tr -s ' \n' ' ' <"$WORK/out$n.1" | tail -c 120)"
        fi
    done
    moved=0
    for ((n = 1; n <= pairs; ++n)); do
        want=$'*** \r\nDE STATION\r\nZZ 045\r\nTEXT\r\nZZ 046\r\n\r\n\r\n\r\n\r\nNNNN\r\n'
        cmp -s "$SITE/TFC/&KE$n" <(printf '%s' "$want") && moved=$((moved + 1))
    done
    ((moved == pairs)) && ok "$CASE: every traffic file complete" ||
        fail "$CASE: $moved of $pairs traffic files complete"
    no_temporary_files
fi

e2e_done
