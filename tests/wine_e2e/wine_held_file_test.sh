#!/usr/bin/env bash
# A file that another program holds open, whatever it shares with others (none, read,
# read-write, read-write-delete), is refused at the open as Linux refuses a held file:
# flag.exe's traffic file ends in the failure report "Permission denied" (255), kvt.exe's
# transfer file in the transfer-not-opened panel and its stop report (0) before any
# echo; a message file held by a program that lets no other read it shows flag.exe's
# panel FILE NOT FOUND (0), as a message file that does not open. The held file keeps
# its bytes and no temporary file is left. Once the holder lets go, the same run goes
# through. The holder is file_holder.exe, another process.
source "$(dirname "$0")/wine_lib.sh"
wine_init wine_held_file
[[ -f $WINE_BIN/file_holder.exe ]] || { echo "FAIL: $WINE_BIN/file_holder.exe not built"; exit 1; }

message() { printf 'DE KE 42\r\nRR 0123\r\nTEXT\r\nNNNN\r\n' >"$SITE/EXCH/M42.M\$"; }
refiled() { printf 'DE KE 42\r\nRR 0123\r\nTEXT\r\n\r\n\r\n\r\n\r\nNNNN\r\n' >"$SITE/TFC/&KE42"; }

# The program with input and output away, standard error to a file; its code in RC.
run_exe() {  # PROGRAM ARGS...
    (cd "$SITE" && ALSA_CONFIG_PATH=$ROOT/alsa.conf \
        "$WINE_RUN" "$WINE_PREFIX" "$WINE_BIN/$1.exe" "${@:2}" </dev/null >"$WORK/out" 2>"$WORK/err")
    RC=$?
}

# The holder on FILE (a path in the site) until release.
hold() {  # SHARE FILE
    rm -f "$WORK/stop" "$WORK/held"
    (cd "$SITE" && "$WINE_RUN" "$WINE_PREFIX" "$WINE_BIN/file_holder.exe" "$1" "$2" ..\\stop \
        >"$WORK/held" 2>&1) &
    HOLDER=$!
    for _ in $(seq 500); do
        grep -q held "$WORK/held" 2>/dev/null && return 0
        sleep 0.02
    done
    fail "$CASE: the holder did not take $2: $(cat "$WORK/held")"
    return 1
}
release() {
    touch "$WORK/stop"
    wait "$HOLDER"
}

same_bytes() {  # FILE BYTES
    printf '%b' "$2" >"$WORK/want"
    cmp -s "$WORK/want" "$SITE/$1" && ok "$CASE: $1 as it was" ||
        fail "$CASE: $1 changed: $(od -An -c "$SITE/$1" | head -3)"
}

no_temporary_files() {
    local left
    left=$(cd "$SITE" && find . -name '.*' -type f)
    [[ -z $left ]] && ok "$CASE: no temporary file" || fail "$CASE: temporary files left: $left"
}

line_is() {  # START: the diagnostic line starts so and goes on with the system's words
    local got
    got=$(tr -d '\r' <"$WORK/err")
    [[ $got == "$1"?* ]] && ok "$CASE: the line: $got" ||
        fail "$CASE: standard error holds '$got', want '$1...'"
}

new_case "flag, message file held sharing nothing"
message
rm -f "$SITE/TFC/&KE42"
if hold none 'EXCH\M42.M$'; then
    run_exe flag 42
    release
    [[ $RC == 0 ]] && ok "$CASE: exit code 0" || fail "$CASE: exit code $RC, want 0"
    grep -q 'FILE NOT FOUND' "$WORK/out" && grep -q 'EXCH\\M42.M\$ NOT FOUND, CHECK MESSAGE NUMBER' "$WORK/out" &&
        ! grep -q 'in module FLAG' "$WORK/out" &&
        ok "$CASE: the panel FILE NOT FOUND" ||
        fail "$CASE: not the panel FILE NOT FOUND: $(head -c 600 "$WORK/out")"
    line_is 'flag: message file not found: '
    [[ -e "$SITE/TFC/&KE42" ]] && fail "$CASE: a traffic file was written" || ok "$CASE: no traffic file"
    no_temporary_files
fi
end_case

for share in none read read-write read-write-delete; do
    new_case "flag, traffic file held sharing $share"
    message
    : >"$SITE/TFC/&KE42"  # empty: not yet moved
    if hold "$share" 'TFC\&KE42'; then
        run_exe flag 42
        release
        [[ $RC == 255 ]] && ok "$CASE: exit code 255" || fail "$CASE: exit code $RC, want 255"
        grep -q '^Permission denied in line No line number in module FLAG ' "$WORK/out" &&
            ok "$CASE: the failure report Permission denied" ||
            fail "$CASE: no report Permission denied: $(grep -a in "$WORK/out" | tail -2)"
        line_is 'flag: Permission denied: TFC\&KE42 (TFC\&KE42): '
        same_bytes 'TFC/&KE42' ''
        no_temporary_files
    fi
    end_case

    new_case "kvt, transfer file held sharing $share"
    refiled
    printf 'OLD\r\n' >"$SITE/EXCH/&KE42.R"
    if hold "$share" 'EXCH\&KE42.R'; then
        run_exe kvt '&KE42'
        release
        [[ $RC == 0 ]] && ok "$CASE: exit code 0" || fail "$CASE: exit code $RC, want 0"
        grep -q 'EXCH\\&KE42.R NOT' "$WORK/out" && ! grep -q 'ATS KE42' "$WORK/out" &&
            grep -q '^STOP in line' "$WORK/out" &&
            ok "$CASE: the transfer-not-opened panel and the stop report, no echo" ||
            fail "$CASE: not the transfer-not-opened panel: $(head -c 600 "$WORK/out")"
        line_is 'kvt: transfer file not opened: Permission denied: EXCH\&KE42.R (EXCH\&KE42.R): '
        same_bytes 'EXCH/&KE42.R' 'OLD\r\n'
        no_temporary_files
    fi
    end_case
done

new_case "let go, the runs go through"
message
: >"$SITE/TFC/&KE42"
hold read-write-delete 'TFC\&KE42' && release
run_exe flag 42
[[ $RC == 0 && -s "$SITE/TFC/&KE42" ]] && ok "$CASE: flag.exe 42 moves the message" ||
    fail "$CASE: flag.exe 42: exit code $RC, $(wc -c <"$SITE/TFC/&KE42") bytes"
refiled
printf 'OLD\r\n' >"$SITE/EXCH/&KE42.R"
run_exe kvt '&KE42'
[[ $RC == 0 ]] && grep -q '^ATS KE42 TFC (1 R)' "$SITE/EXCH/&KE42.R" &&
    ok "$CASE: kvt.exe replaces &KE42.R" || fail "$CASE: kvt.exe: exit code $RC"
no_temporary_files
end_case

e2e_done
