#!/usr/bin/env bash
# A file that another program wrote at the name while flag.exe wrote its own is never
# replaced: with the traffic file absent or empty at flag.exe's look, cmd writes it
# during the Flash alarms ("echo OTHER PROGRAM> TFC\^&KE42"), and flag.exe ends in the
# failure report "Permission denied" (255) with the line "will not replace ...: written
# since this run read it", as the Linux flag does; the other program's text stays and
# no temporary file is left. A transfer file with the read-only attribute (attrib +r) is
# refused by kvt.exe, as DOS refuses it: the transfer-not-opened panel and the stop
# report (0), the old file kept and still read-only.
source "$(dirname "$0")/wine_lib.sh"
wine_init wine_written_since

# Two Flash alarms: some seconds of writing.
message() { printf 'DE STATION\r\nZZ 045\r\nTEXT\r\nZZ 046\r\nNNNN\r\n' >"$SITE/EXCH/M42.M\$"; }
refiled() { printf 'DE KE 42\r\nRR 0123\r\nTEXT\r\n\r\n\r\n\r\n\r\nNNNN\r\n' >"$SITE/TFC/&KE42"; }

# A Windows program run from the site, input and output away, standard error to a file.
exe_in_site() {  # PROGRAM ARGS...
    (cd "$SITE" && ALSA_CONFIG_PATH=$ROOT/alsa.conf \
        "$WINE_RUN" "$WINE_PREFIX" "$@" </dev/null >"$WORK/out" 2>"$WORK/err")
}

same_bytes() {  # FILE BYTES
    printf '%b' "$2" >"$WORK/want"
    cmp -s "$WORK/want" "$SITE/$1" && ok "$CASE: $1 holds $(od -An -c "$WORK/want" | head -1)" ||
        fail "$CASE: $1 holds: $(od -An -c "$SITE/$1" 2>&1 | head -3)"
}

no_temporary_files() {
    local left
    left=$(cd "$SITE" && find . -name '.*' -type f)
    [[ -z $left ]] && ok "$CASE: no temporary file" || fail "$CASE: temporary files left: $left"
}

line_is() {  # LINE
    local got
    got=$(tr -d '\r' <"$WORK/err")
    [[ $got == "$1" ]] && ok "$CASE: the line: $got" || fail "$CASE: standard error holds '$got', want '$1'"
}

for before in absent empty; do
    new_case "flag.exe, the traffic file $before at the look and written by cmd meanwhile"
    message
    [[ $before == empty ]] && : >"$SITE/TFC/&KE42"
    exe_in_site "$WINE_BIN/flag.exe" 42 &
    flag=$!
    if wait_file "$SITE/TFC/.&KE42.\$\$\$" 20; then
        (cd "$SITE" && "$WINE_RUN" "$WINE_PREFIX" cmd /c 'echo OTHER PROGRAM> TFC\^&KE42') ||
            fail "$CASE: cmd did not write the traffic file"
    else
        fail "$CASE: flag.exe never opened the traffic file for writing"
    fi
    wait "$flag"
    rc=$?
    [[ $rc == 255 ]] && ok "$CASE: exit code 255" || fail "$CASE: exit code $rc, want 255"
    grep -q '^Permission denied in line No line number in module FLAG ' "$WORK/out" &&
        ok "$CASE: the failure report Permission denied" ||
        fail "$CASE: no report Permission denied: $(grep -a in "$WORK/out" | tail -2)"
    line_is 'flag: Permission denied: TFC\&KE42 (TFC\&KE42): will not replace TFC\&KE42: written since this run read it'
    same_bytes 'TFC/&KE42' 'OTHER PROGRAM\r\n'
    no_temporary_files
    end_case
done

new_case "kvt.exe, a read-only transfer file"
refiled
printf 'OLD\r\n' >"$SITE/EXCH/&KE42.R"
exe_in_site attrib +r 'EXCH\&KE42.R'
exe_in_site "$WINE_BIN/kvt.exe" '&KE42'
rc=$?
[[ $rc == 0 ]] && ok "$CASE: exit code 0" || fail "$CASE: exit code $rc, want 0"
grep -q 'EXCH\\&KE42.R NOT' "$WORK/out" && ! grep -q 'ATS KE42' "$WORK/out" &&
    grep -q '^STOP in line' "$WORK/out" &&
    ok "$CASE: the transfer-not-opened panel and the stop report, no echo" ||
    fail "$CASE: not the transfer-not-opened panel: $(head -c 600 "$WORK/out")"
got=$(tr -d '\r' <"$WORK/err")
[[ $got == 'kvt: transfer file not opened: Path/File access error: EXCH\&KE42.R (EXCH\&KE42.R): '?* ]] &&
    ok "$CASE: the line: $got" || fail "$CASE: standard error holds '$got'"
same_bytes 'EXCH/&KE42.R' 'OLD\r\n'
exe_in_site attrib 'EXCH\&KE42.R'
# attrib's letters come before the path: R among them is read-only.
[[ $(tr -d '\r' <"$WORK/out") =~ ^[A-Z\ ]*R\ +[A-Z]: ]] && ok "$CASE: still read-only" ||
    fail "$CASE: no longer read-only: $(cat -v "$WORK/out")"
no_temporary_files
exe_in_site attrib -r 'EXCH\&KE42.R'
end_case

e2e_done
