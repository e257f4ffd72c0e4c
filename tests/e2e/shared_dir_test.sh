#!/usr/bin/env bash
# What a run of the real programs guarantees in directories that others write too:
# another user's link planted in a sticky, world-writable directory is not written
# through; a replaced file passes on its mode only to its owner, never its setuid,
# setgid or sticky bits; a name of 251 bytes is written; the temporary file of a
# killed run is removed by the next run that writes there, and a living run's never; a
# directory that cannot be synced after the rename fails the close with a line that
# says the file was published. As a user made for
# the test meets them, with another user's links and files planted: a link is not read
# through either (flag and kvt copy out nothing), a hand refile under another case of
# the name during flag's alarm is never replaced, a traffic directory put in the place
# of the one being written during the alarm gets nothing and the run fails, a planted
# hard link chooses no mode, and what the user's killed run leaves blocks no other
# user's run and goes at the user's own next run. A traffic directory swapped by another
# process at the first listing after the run wrote into it fails the run, which
# publishes nothing. The cases that need a second user run only as root
# (skipped with a message otherwise).
source "$(dirname "$0")/e2e_lib.sh"
source "$(dirname "$0")/test_user.sh"
e2e_init shared_dir
umask 022
chmod 755 "$ROOT"
fault_library=$BIN/dir_sync_fault.so
[[ -f $fault_library ]] || { echo "FAIL: $fault_library not built"; exit 1; }

# The dot-files of a directory: the temporary files of runs.
dot_files() { find "$1" -maxdepth 1 -name '.?*' -printf '%f\n' | LC_ALL=C sort; }

the_same() { cmp -s "$1" "$2"; }
is_link_to() { [[ -L $1 && $(readlink "$1") == "$2" ]]; }
mode_and_owner() { stat -c '%a %U' "$1"; }
holds_no_marker() { ! grep -q '^\*\*\*' "$1"; }

report='in line No line number in module FLAG     at address [0-9A-F]{4}:[0-9A-F]{4}$'
message=$'DE STATION\r\nTEXT\r\nNNNN\r\n'
traffic=$'*** \r\nDE STATION\r\nTEXT\r\n\r\n\r\n\r\n\r\nNNNN\r\n'
refiled=$'DE STATION\r\nTEXT\r\n\r\n\r\n\r\n\r\nNNNN\r\n'
# With a Flash alarm: about four seconds of writing, then three of waiting.
long_message=$'DE STATION\r\nZZ 045\r\nTEXT\r\nNNNN\r\n'

# A site with its directories shared: sticky and writable by everyone.
shared_case() {  # NAME
    new_case "$1"
    chmod 755 "$WORK" "$SITE"
    chmod 1777 "$SITE/TFC" "$SITE/EXCH"
    printf '%s' "$message" >"$SITE/EXCH/M42.M\$"
}

if [[ $(id -u) -eq 0 ]]; then
    # ---- Links planted by another user (uid 65534) ----

    # flag reads the traffic file before it writes it, so the link leads to no file yet:
    # one that the planter could not make, in a directory that only the runner may write.
    shared_case "flag, as root, over another user's link into root's own directory"
    mkdir -m 700 "$WORK/private"
    ln -s "$WORK/private/new" "$SITE/TFC/&KE42"
    chown -h 65534:65534 "$SITE/TFC/&KE42"
    run_in_site flag 42
    expect_rc 255
    expect_line "^Path/File access error $report"
    expect_that "nothing made in root's directory" [ -z "$(ls -A "$WORK/private")" ]
    expect_that "the link as it was" is_link_to "$SITE/TFC/&KE42" "$WORK/private/new"
    expect_that "no temporary file" [ -z "$(dot_files "$SITE/TFC")" ]

    shared_case "flag, as uid 65533, over uid 65534's link into uid 65533's directory"
    mkdir -m 700 "$WORK/victim"
    chown 65533:65533 "$WORK/victim"
    ln -s "$WORK/victim/new" "$SITE/TFC/&KE42"
    chown -h 65534:65534 "$SITE/TFC/&KE42"
    AS=65533 run_in_site flag 42
    expect_rc 255
    expect_line "^Path/File access error $report"
    expect_that "nothing made in the user's directory" [ -z "$(ls -A "$WORK/victim")" ]
    expect_that "the link as it was" is_link_to "$SITE/TFC/&KE42" "$WORK/victim/new"

    shared_case "kvt, as root, over another user's link in the exchange directory"
    printf '%s' "$refiled" >"$SITE/TFC/&KE42"
    printf 'ROOT ONLY\n' >"$WORK/secret"
    chmod 600 "$WORK/secret"
    cp -p "$WORK/secret" "$WORK/secret.before"
    ln -s "$WORK/secret" "$SITE/EXCH/&KE42.R"
    chown -h 65534:65534 "$SITE/EXCH/&KE42.R"
    run_in_site kvt '&KE42'
    expect_rc 0
    expect_line 'EXCH\\&KE42\.R NOT FOUN'
    expect_that "root's file as it was" the_same "$WORK/secret" "$WORK/secret.before"
    expect_that "the link as it was" is_link_to "$SITE/EXCH/&KE42.R" "$WORK/secret"

    shared_case "flag over the runner's own link in a shared directory"
    ln -s "$WORK/kept" "$SITE/TFC/&KE42"
    run_in_site flag 42
    expect_rc 0
    expect_that "written through to the link's target" \
        [ "$(cat "$WORK/kept")" == "$(printf '%s' "$traffic")" ]
    expect_that "the link as it was" is_link_to "$SITE/TFC/&KE42" "$WORK/kept"

    # ---- Modes of replaced files ----

    shared_case "flag over another user's empty traffic file of mode 6777"
    : >"$SITE/TFC/&KE42"
    chown 65534:65534 "$SITE/TFC/&KE42"
    chmod 6777 "$SITE/TFC/&KE42"
    run_in_site flag 42
    expect_rc 0
    expect_that "the traffic file is an ordinary new file, 644 root's" \
        [ "$(mode_and_owner "$SITE/TFC/&KE42")" == "644 root" ]

    shared_case "kvt over another user's transfer file of mode 6777"
    printf '%s' "$refiled" >"$SITE/TFC/&KE42"
    printf 'EARLIER\r\n' >"$SITE/EXCH/&KE42.R"
    chown 65534:65534 "$SITE/EXCH/&KE42.R"
    chmod 6777 "$SITE/EXCH/&KE42.R"
    run_in_site kvt '&KE42'
    expect_rc 0
    expect_that "the transfer file is an ordinary new file, 644 root's" \
        [ "$(mode_and_owner "$SITE/EXCH/&KE42.R")" == "644 root" ]
else
    echo "skip: the cases of another user's links and files need root"
fi

# ---- As a user made for the test meets another user's links and files ----

if make_test_user; then
    # The user's own files, in a directory that only it may write.
    victim_home=$ROOT/home-$TEST_USER
    mkdir -m 755 "$victim_home"
    chown "$TEST_UID:$TEST_GID" "$victim_home"
    printf 'DE KE 99\r\nZZ 0123\r\nTHE USER'"'"'S OWN PRIVATE TEXT\r\nNNNN\r\n' >"$victim_home/private.txt"
    chown "$TEST_UID:$TEST_GID" "$victim_home/private.txt"
    chmod 600 "$victim_home/private.txt"
    no_private_text() { ! grep -rqs PRIVATE "$SITE/TFC" "$SITE/EXCH"; }

    shared_case "flag as $TEST_USER over another user's link in the exchange directory"
    ln -s "$victim_home/private.txt" "$SITE/EXCH/M44.M\$"
    chown -h 65534:65534 "$SITE/EXCH/M44.M\$"
    AS=$TEST_UID AS_GID=$TEST_GID run_in_site flag 44
    expect_rc 0
    expect_line 'EXCH\\M44\.M\$ NOT FOUND, CHECK MESSAGE NUMBER'
    expect_that "nothing read through the link" [ -z "$(ls -A "$SITE/TFC")" ]
    expect_that "the private text nowhere in the site" no_private_text

    shared_case "kvt as $TEST_USER over another user's link in the traffic directory"
    ln -s "$victim_home/private.txt" "$SITE/TFC/&KE99"
    chown -h 65534:65534 "$SITE/TFC/&KE99"
    AS=$TEST_UID AS_GID=$TEST_GID run_in_site kvt '&KE99'
    expect_rc 0
    expect_line '^ *TFC\\&KE99$'
    expect_that "nothing shipped" [ ! -e "$SITE/EXCH/&KE99.R" ]
    expect_that "the private text nowhere in the site" no_private_text

    shared_case "flag as $TEST_USER over its own link in the shared exchange directory"
    ln -s "$victim_home/private.txt" "$SITE/EXCH/M99.M\$"
    chown -h "$TEST_UID:$TEST_GID" "$SITE/EXCH/M99.M\$"
    AS=$TEST_UID AS_GID=$TEST_GID run_in_site flag 99
    expect_rc 0
    expect_that "read through its own link" grep -q PRIVATE "$SITE/TFC/&KE99"

    # Starts flag NUMBER as the test's user in the background; its pid in PID once its
    # temporary file is there (it is then in its Flash alarm).
    start_alarmed_flag() {  # NUMBER
        printf '%s' "$long_message" >"$SITE/EXCH/M$1.M\$"
        (cd "$SITE" && ALSA_CONFIG_PATH=$ROOT/alsa.conf exec setpriv --reuid="$TEST_UID" \
            --regid="$TEST_GID" --clear-groups "$BIN/flag" "$1" </dev/null >"$WORK/out" 2>"$WORK/err") &
        PID=$!
        local tries=250
        while [[ -z $(dot_files "$SITE/TFC") ]] && ((tries-- > 0)); do sleep 0.02; done
    }

    shared_case "a hand refile of &ke1 during flag 1's alarm"
    start_alarmed_flag 1
    expect_that "the run is writing" [ -n "$(dot_files "$SITE/TFC")" ]
    printf 'DE KE 1\r\nREFILED BY HAND\r\nNNNN\r\n' >"$SITE/TFC/&ke1"
    cp "$SITE/TFC/&ke1" "$WORK/refile"
    wait "$PID"
    RC=$?
    expect_rc 255
    expect_line "^Permission denied $report"
    expect_that "the hand refile as it was" the_same "$SITE/TFC/&ke1" "$WORK/refile"
    expect_that "no second file of the name, no temporary file" \
        [ "$(ls -A "$SITE/TFC")" == '&ke1' ]

    shared_case "the traffic directory replaced during flag 7's alarm"
    chmod 2775 "$SITE/TFC"
    chgrp "$TEST_GID" "$SITE/TFC"
    start_alarmed_flag 7
    temp=$(dot_files "$SITE/TFC")
    expect_that "the run is writing" [ -n "$temp" ]
    # A member of the directory's group.
    mv "$SITE/TFC" "$SITE/TFC.old"
    mkdir -m 2775 "$SITE/TFC"
    chgrp "$TEST_GID" "$SITE/TFC"
    echo FORGED >"$SITE/TFC/$temp"
    wait "$PID"
    RC=$?
    expect_rc 255
    expect_line "^Path/File access error $report"
    expect_that "nothing published in the new directory" [ "$(ls -A "$SITE/TFC")" == "$temp" ]
    expect_that "the forged file as it was" [ "$(cat "$SITE/TFC/$temp")" == FORGED ]
    expect_that "nothing left in the old one" [ -z "$(ls -A "$SITE/TFC.old")" ]

    # Another user's run killed while it writes &KE45 (umask 077: its files 0600, or 022),
    # in the sticky directory where nobody else may remove what it leaves.
    for mask in 077 022; do
        shared_case "flag 45 of another user after $TEST_USER's flag 45 was killed (umask $mask)"
        printf '%s' "$long_message" >"$SITE/EXCH/M45.M\$"
        (cd "$SITE" && umask "$mask" && ALSA_CONFIG_PATH=$ROOT/alsa.conf exec setpriv \
            --reuid="$TEST_UID" --regid="$TEST_GID" --clear-groups "$BIN/flag" 45 \
            </dev/null >"$WORK/out" 2>"$WORK/err") &
        PID=$!
        tries=250
        while [[ -z $(dot_files "$SITE/TFC") ]] && ((tries-- > 0)); do sleep 0.02; done
        kill -KILL "$PID"
        wait "$PID" 2>/dev/null
        left=$(dot_files "$SITE/TFC")
        expect_that "the killed run left its files" [ -n "$left" ]
        AS=65534 run_in_site flag 45
        expect_rc 0
        expect_that "the other user's traffic file written" \
            [ "$(head -c 5 "$SITE/TFC/&KE45" 2>/dev/null)" == '*** '$'\r' ]
        expect_that "the killed run's files kept for their owner" \
            [ "$(dot_files "$SITE/TFC")" == "$left" ]
        printf '%s' "$message" >"$SITE/EXCH/M46.M\$"
        AS=$TEST_UID AS_GID=$TEST_GID run_in_site flag 46
        expect_rc 0
        expect_that "removed by their owner's next run" [ -z "$(dot_files "$SITE/TFC")" ]
    done

    shared_case "flag as $TEST_USER over its own empty file, hard-linked by another user"
    : >"$victim_home/empty"
    chown "$TEST_UID:$TEST_GID" "$victim_home/empty"
    chmod 666 "$victim_home/empty"
    if setpriv --reuid=65534 --regid=65534 --clear-groups ln "$victim_home/empty" "$SITE/TFC/&KE45"; then
        printf '%s' "$message" >"$SITE/EXCH/M45.M\$"
        AS=$TEST_UID AS_GID=$TEST_GID run_in_site flag 45
        expect_rc 0
        expect_that "the traffic file is an ordinary new file, 644" \
            [ "$(mode_and_owner "$SITE/TFC/&KE45")" == "644 $TEST_USER" ]
        expect_that "the user's own file as it was" [ ! -s "$victim_home/empty" ]
    else
        fail "$CASE: the other user cannot make the link"
    fi
fi

# The runner's own file: its permission bits stay, its setuid bit goes.
new_case "flag over the runner's own traffic file of mode 4750"
printf '%s' "$message" >"$SITE/EXCH/M42.M\$"
: >"$SITE/TFC/&KE42"
chmod 4750 "$SITE/TFC/&KE42"
run_in_site flag 42
expect_rc 0
expect_that "the permission bits kept, the setuid bit gone" \
    [ "$(stat -c %a "$SITE/TFC/&KE42")" == 750 ]

# ---- A name of 251 bytes ----

new_case "a traffic name of 251 bytes, refiled and transferred"
name="&KE$(printf '4%.0s' $(seq 248))"
printf '%s' "$traffic" >"$SITE/TFC/$name"
if out=$(cd "$SITE" && "$BIN/trendal" "$name" 2>&1); then
    ok "$CASE: trendal refiles it"
else
    fail "$CASE: trendal: $out"
fi
expect_that "the refiled traffic file holds no marker" holds_no_marker "$SITE/TFC/$name"
run_in_site kvt "$name"
expect_rc 0
expect_that "the transfer file of 253 bytes is written" [ -s "$SITE/EXCH/$name.R" ]
expect_that "headed by its summary header" \
    [ "$(head -n 1 "$SITE/EXCH/$name.R" 2>/dev/null)" == "ATS ${name:1} TFC ()"$'\r' ]
expect_that "no temporary file" [ -z "$(dot_files "$SITE/TFC")$(dot_files "$SITE/EXCH")" ]

# ---- Temporary files of killed runs ----

# Starts flag NUMBER in the background; its pid in PID once its temporary file is there.
start_long_flag() {  # NUMBER
    printf '%s' "$long_message" >"$SITE/EXCH/M$1.M\$"
    (cd "$SITE" && ALSA_CONFIG_PATH=$ROOT/alsa.conf exec "$BIN/flag" "$1" \
        </dev/null >"$WORK/out$1" 2>&1) &
    PID=$!
    local tries=250
    while [[ -z $(dot_files "$SITE/TFC") ]] && ((tries-- > 0)); do sleep 0.02; done
}

new_case "the temporary file of a killed run"
start_long_flag 42
killed=$(dot_files "$SITE/TFC")
kill -KILL "$PID"
wait "$PID" 2>/dev/null
expect_that "the killed run left its temporary file" [ -n "$killed" ]
printf '%s' "$message" >"$SITE/EXCH/M7.M\$"
run_in_site flag 7
expect_rc 0
expect_that "the next run into the directory removed it" [ -z "$(dot_files "$SITE/TFC")" ]
expect_that "and wrote its own traffic file" [ -s "$SITE/TFC/&KE7" ]

new_case "a run killed, then the same number again"
start_long_flag 42
kill -KILL "$PID"
wait "$PID" 2>/dev/null
printf '%s' "$message" >"$SITE/EXCH/M42.M\$"
run_in_site flag 42
expect_rc 0
expect_that "the traffic file written" \
    [ "$(cat "$SITE/TFC/&KE42")" == "$(printf '%s' "$traffic")" ]
expect_that "no temporary file" [ -z "$(dot_files "$SITE/TFC")" ]

new_case "a living run's temporary file"
start_long_flag 43
living=$(dot_files "$SITE/TFC")
printf '%s' "$message" >"$SITE/EXCH/M8.M\$"
run_in_site flag 8
expect_rc 0
expect_that "kept while its run writes" [ -n "$living" -a "$(dot_files "$SITE/TFC")" == "$living" ]
wait "$PID"
RC=$?
expect_rc 0
printf '*** \r\nDE STATION\r\nZZ 045\r\nTEXT\r\n\r\n\r\n\r\n\r\nNNNN\r\n' >"$WORK/long.want"
expect_that "that run's traffic file complete" the_same "$SITE/TFC/&KE43" "$WORK/long.want"
expect_that "no temporary file" [ -z "$(dot_files "$SITE/TFC")" ]

# ---- A directory swapped at a listing ----

# Another process watches the traffic directory and swaps it (mv TFC TFC.old; mkdir
# TFC) at the first listing after the run wrote into its temporary file, just before
# the publish: the run fails, publishes nothing in the new directory, and leaves at most
# its own complete traffic file in the old one (where the swap came as it published).
new_case "the traffic directory swapped at the first listing after flag wrote into it"
printf '%s' "$message" >"$SITE/EXCH/M42.M\$"
coproc SWAP { exec python3 "$E2E_DIR/swap_on_listing.py" "$SITE/TFC"; }
# bash drops SWAP once the watcher has ended, which it may do before its last line is
# read: its output is read through a descriptor of the test's own.
exec {swap_out}<&"${SWAP[0]}"
swap_pid=$SWAP_PID
read -r -t 10 word <&"$swap_out"
run_in_site flag 42
read -r -t 10 swapped <&"$swap_out"
wait "$swap_pid" 2>/dev/null
exec {swap_out}<&-
expect_that "the directory was swapped during the run" [ "${swapped:-}" == swapped ]
expect_rc 255
expect_line "^Path/File access error $report"
expect_that "nothing published in the new directory" [ -z "$(ls -A "$SITE/TFC")" ]
old_holds_at_most_the_run_s_own() {
    local left
    left=$(ls -A "$SITE/TFC.old" 2>/dev/null)
    [[ -z $left ]] || [[ $left == '&KE42' && $(cat "$SITE/TFC.old/&KE42") == "$(printf '%s' "$traffic")" ]]
}
expect_that "at most the run's own file in the old one" old_holds_at_most_the_run_s_own

# ---- The sync of the directory ----

# A sanitized program takes the preloaded library before its own runtime.
asan=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0
run_syncless() {  # PROGRAM ARGS
    (cd "$SITE" && LD_PRELOAD=$fault_library ASAN_OPTIONS=$asan ALSA_CONFIG_PATH=$ROOT/alsa.conf \
        timeout 20 "$BIN/$1" "${@:2}" </dev/null >"$WORK/out" 2>"$WORK/err")
    RC=$?
}
# The diagnostic line says that the file is under its name, not synced.
says_published() {  # NAME
    grep -Eq -- "^$1: Device I/O error: .*: published .*, but cannot sync .*: Input/output error$" \
        "$WORK/err"
}

new_case "the directory cannot be synced after flag's rename"
printf '%s' "$message" >"$SITE/EXCH/M42.M\$"
run_syncless flag 42
expect_rc 255
expect_line "^Device I/O error $report"
expect_that "the traffic file, renamed before, stands complete" \
    [ "$(cat "$SITE/TFC/&KE42")" == "$(printf '%s' "$traffic")" ]
expect_that "the line says it was published: $(cat "$WORK/err")" says_published flag

new_case "the directory cannot be synced after kvt's rename"
printf '%s' "$refiled" >"$SITE/TFC/&KE42"
run_syncless kvt '&KE42'
expect_rc 255
expect_that "the transfer file stands complete" \
    [ "$(head -n 1 "$SITE/EXCH/&KE42.R" 2>/dev/null)" == $'ATS KE42 TFC ()\r' ]
expect_that "the line says it was published: $(cat "$WORK/err")" says_published kvt
expect_that "no temporary file" [ -z "$(dot_files "$SITE/TFC")$(dot_files "$SITE/EXCH")" ]

e2e_done
