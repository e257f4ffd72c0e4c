#!/usr/bin/env bash
# The site on an sshfs share: an sshd on the loopback address and two sshfs mounts of
# its one folder, two workstations. A lone flag 42 and a lone kvt '&KE43' end with 0
# and nothing on standard error, publish their files as on a local disk and leave no
# temporary file. Two workstations moving the same message (the second starts while
# the first's Flash alarm holds it): exactly one ends with 0, the other with the
# failure report "Permission denied", and the winner's file stays as it was published.
# A run killed on one workstation blocks no run on the other. Skipped where FUSE or the
# server cannot run; share_lib.sh tells how to run one case by hand.
source "$(dirname "$0")/e2e_lib.sh"
source "$(dirname "$0")/test_user.sh"
source "$(dirname "$0")/share_lib.sh"
share_init sshfs "$@"
start_sshfs_share
share_shell

lone_flag_case
lone_kvt_case

# Two Flash alarms: about eight seconds of writing, then three of waiting.
flash='printf "DE STATION\r\nZZ 045\r\nTEXT\r\nZZ 046\r\nNNNN\r\n" >EXCH/M42.M\$'
denied='^Permission denied in line No line number in module FLAG     at address '
denied+='[0-9A-F]{4}:[0-9A-F]{4}$'

# A run in a pane of its own, as the workstation NUMBER, its standard error into a
# file: the pane's WORK is CASE_DIR/LABEL.
run_in() {  # LABEL NUMBER PROGRAM ARGS...
    local label=$1 number=$2 program=$3
    shift 3
    use_run "$label"
    mkdir -p "$WORK"
    local station=$WS1
    [[ $number == 2 ]] && station=$WS2
    ln -s "$station" "$WORK/site"
    station_words "$number"
    local line="run" word
    for word in "${STATION[@]}"; do line+=" $(printf '%q' "$word")"; done
    line+=" \"\$BIN/$program\""
    for word in "$@"; do line+=" $(printf '%q' "$word")"; done
    start_pane "$line 2>$(printf '%q' "$WORK/err")"
}
use_run() {  # LABEL
    WORK=$CASE_DIR/$1
    PANE=c$case_number$1
}

# The server's view of a file: its inode and its bytes.
server_view() { stat -c %i "$1" 2>/dev/null && od -An -c "$1"; }

# The Flash message on the share (and on a local disk beside it), and flag 42 on the
# first workstation in the pane LABEL, up to its first Flash banner.
flash_run_in() {  # LABEL
    local_run "$flash" flag 42 || return 1
    (cd "$MOUNT1/$SUB" && eval "$flash")
    run_in "$1" 1 flag 42
    wait_text 'FILE CONTAINS FLASH' 30 && return 0
    fail "$CASE: the $1 run shows no Flash banner: $(t capture-pane -p -t "$PANE" | grep -v '^$' | tail -3)"
    return 1
}

# Two workstations, one message: the second run starts while the first's Flash alarm
# holds it, each a machine of its own as far as the runs can tell. Each ends in its own time;
# a failure report is answered with a key.
two_workstations_case() {
    case_wanted two_workstations || return 0
    new_share_case "two workstations move one message"
    flash_run_in first || return
    run_in second 2 flag 42
    local label left=(first second) winner= kept= until
    local -A code=() report=()
    until=$(($(now_ms) + 120000))
    while ((${#left[@]} > 0)) && (($(now_ms) < until)); do
        local still=()
        for label in "${left[@]}"; do
            use_run "$label"
            if [[ -e $WORK/rc ]]; then
                code[$label]=$(cat "$WORK/rc")
                if [[ ${code[$label]} == 0 && -z $winner ]]; then
                    winner=$label
                    kept=$(server_view "$SERVER_DIR/$SUB/TFC/&KE42")
                fi
                continue
            fi
            if t capture-pane -p -t "$PANE" | grep -q 'Hit any key to return to system'; then
                report[$label]=$(t capture-pane -p -t "$PANE" | grep -E -- "$denied")
                sleep 0.4
                t send-keys -t "$PANE" x
                # Once answered, the report is gone from the pane before the next look.
                local gone=$(($(now_ms) + 10000))
                while t capture-pane -p -t "$PANE" | grep -q 'Hit any key to return to system' &&
                    (($(now_ms) < gone)); do sleep 0.05; done
            fi
            still+=("$label")
        done
        left=("${still[@]}")
        sleep 0.05
    done
    local first=${code[first]:-none} second=${code[second]:-none}
    if ((${#left[@]} > 0)); then
        fail "$CASE: ${left[*]} did not end"
    fi
    local loser=first
    [[ $winner == first ]] && loser=second
    if [[ -n $winner ]] && [[ ${code[$loser]:-} == 255 ]]; then
        ok "$CASE: the $winner run published, the $loser ended with the failure report"
    else
        fail "$CASE: exit codes: first $first, second $second (one 0 and one 255 wanted)"
        use_run first
        echo "    first: $(cat "$WORK/err" 2>/dev/null)"
        use_run second
        echo "    second: $(cat "$WORK/err" 2>/dev/null)"
        return
    fi
    if [[ -n ${report[$loser]:-} ]]; then
        ok "$CASE: the $loser run's failure report is \"Permission denied\""
    else
        fail "$CASE: the $loser run's failure report is not \"Permission denied\": $(cat "$CASE_DIR/$loser/err")"
    fi
    expect_no_stderr "$CASE_DIR/$winner/err" "the $winner run"
    if [[ -n $kept && $(server_view "$SERVER_DIR/$SUB/TFC/&KE42") == "$kept" ]]; then
        ok "$CASE: the $winner run's traffic file stays as it was published"
    else
        fail "$CASE: the $winner run's traffic file was replaced or changed"
    fi
    expect_as_local "the traffic file" 'TFC/&KE42'
    expect_no_temporaries
    for label in first second; do
        use_run "$label"
        end_case
    done
}

# A run killed (SIGKILL) on the first workstation while it writes; a run on the second
# then moves the message as a lone run does.
killed_run_case() {
    case_wanted killed_run || return 0
    new_share_case "a run killed on one workstation"
    flash_run_in killed || return
    local pid program
    pid=$(cat "$WORK/pid")
    program=$(station_program "$pid")
    kill -KILL "$pid"
    local until=$(($(now_ms) + 10000))
    while [[ -e /proc/$program && $(awk '{ print $3 }' "/proc/$program/stat" 2>/dev/null) != Z ]] &&
        (($(now_ms) < until)); do sleep 0.05; done
    if wait_end 30 && [[ $RC == 137 ]] && (($(now_ms) < until)); then
        ok "$CASE: the first run ended by SIGKILL"
    else
        fail "$CASE: the first run's exit code is '$RC', not 137 (or it runs on)"
    fi
    end_case
    plain_run "$WS2" flag 42
    [[ $RC == 0 ]] && ok "$CASE: the second workstation's run: exit code 0" ||
        fail "$CASE: the second workstation's run: exit code $RC, want 0"
    expect_no_stderr "$WS2/err" "the second workstation's run"
    expect_as_local "the traffic file" 'TFC/&KE42'
}

two_workstations_case
killed_run_case

e2e_done
