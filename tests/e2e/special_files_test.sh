#!/usr/bin/env bash
# Special files in every role of a file: a FIFO, and a link to a device that gives
# zeros without end, as the message file, FLG.PRM, the traffic file (read by kvt,
# written by flag) and the transfer file. Each is refused at once, with the panel that
# the program shows for a file it cannot open or, where none is foreseen, the failure
# report "Path/File access error"; nothing waits, nothing spins, the special file stays
# as it was and no other file appears.
source "$(dirname "$0")/e2e_lib.sh"
e2e_init special_files

# A device of its own in the case, where root could replace the machine's /dev/zero.
zero_device() {
    if [[ $(id -u) -eq 0 ]] && mknod "$WORK/zero" c 1 5 2>/dev/null; then
        echo "$WORK/zero"
    else
        echo /dev/zero
    fi
}

# Runs PROGRAM ARGS in the site, input and output redirected, for at most ten seconds;
# the exit code in RC, the output in $WORK/out.
run_in_site() {
    local began
    began=$(now_ms)
    (cd "$SITE" && ALSA_CONFIG_PATH=$ROOT/alsa.conf timeout 10 "$BIN/$1" "${@:2}" \
        </dev/null >"$WORK/out" 2>"$WORK/err")
    RC=$?
    TOOK=$(($(now_ms) - began))
}

# What a case must see after its run: the exit code, a line of the output, the file
# still of its kind, and the site's files as they were.
check_run() {  # CODE LINE_PATTERN
    if [[ $RC == 124 ]]; then
        fail "$CASE: still running after ten seconds"
    elif [[ $RC == "$1" ]]; then
        ok "$CASE: exit code $RC after $TOOK ms"
    else
        fail "$CASE: exit code $RC, want $1: $(head -c 300 "$WORK/err")"
    fi
    if grep -Eq -- "$2" "$WORK/out"; then
        ok "$CASE: shows /$2/"
    else
        fail "$CASE: no line /$2/ in: $(tr -s ' \n' ' ' <"$WORK/out" | head -c 400)"
    fi
    local now
    now=$(cd "$SITE" && find . -printf '%p %y\n' | LC_ALL=C sort)
    if [[ $now == "$BEFORE" ]]; then
        ok "$CASE: every file of the site as it was"
    else
        fail "$CASE: the site changed:"
        diff <(echo "$BEFORE") <(echo "$now") | sed 's/^/    /'
    fi
    if [[ -c $DEVICE ]]; then
        ok "$CASE: the device is still a device"
    else
        fail "$CASE: $DEVICE replaced"
    fi
}

# ROLE KIND: the file of the role made a FIFO or a link to the device.
special_case() {  # LABEL PATH KIND
    new_case "$1 as a $3"
    printf 'DE STATION\r\nZZ 045\r\nTEXT\r\nNNNN\r\n' >"$SITE/EXCH/M42.M\$"
    printf 'DE STATION\r\nTEXT\r\n\r\n\r\n\r\n\r\nNNNN\r\n' >"$SITE/TFC/&KE42"
    rm -f "$SITE/$2"
    DEVICE=$(zero_device)
    if [[ $3 == FIFO ]]; then
        mkfifo "$SITE/$2"
    else
        ln -s "$DEVICE" "$SITE/$2"
    fi
    BEFORE=$(cd "$SITE" && find . -printf '%p %y\n' | LC_ALL=C sort)
}

report='in line No line number in module FLAG     at address [0-9A-F]{4}:[0-9A-F]{4}$'
for kind in FIFO "link to a zero device"; do
    special_case "the message file" 'EXCH/M42.M$' "$kind"
    run_in_site flag 42
    check_run 0 'EXCH\\M42\.M\$ NOT FOUND, CHECK MESSAGE NUMBER'

    special_case "FLG.PRM of flag" FLG.PRM "$kind"
    run_in_site flag 42
    check_run 0 'FLG\.PRM NOT FOUND'

    special_case "FLG.PRM of kvt" FLG.PRM "$kind"
    run_in_site kvt '&KE42'
    check_run 0 'FLG\.PRM FILE NOT FOUND'

    special_case "the traffic file read by kvt" 'TFC/&KE42' "$kind"
    run_in_site kvt '&KE42'
    check_run 0 '^ *TFC\\&KE42$'

    # The probe cannot open it, so the move goes ahead until the open for writing.
    special_case "the traffic file written by flag" 'TFC/&KE42' "$kind"
    run_in_site flag 42
    check_run 255 "^Path/File access error $report"

    special_case "the transfer file" 'EXCH/&KE42.R' "$kind"
    run_in_site kvt '&KE42'
    check_run 0 'EXCH\\&KE42\.R NOT FOUN'  # the frame's side over the D
done

e2e_done
