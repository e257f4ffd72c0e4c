#!/usr/bin/env bash
# The program's own faults and the processor-time limit in a real terminal: SIGSEGV,
# SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS and SIGTRAP during flag's Priority alarm, with
# the traffic file being written, leave the terminal's modes as they were (stty before
# and after), no temporary file and no traffic file, and the process still ends by the
# signal (with its core dump, where the system writes one to the current directory);
# SIGXCPU ends the run as SIGTERM does, with exit code 128 + 24.
source "$(dirname "$0")/e2e_lib.sh"
e2e_init crash_signals

message=$'DE KE 42\r\nPP 0123\r\nPRIORITY TEXT\r\nNNNN\r\n'
listing() { (cd "$SITE/$1" && ls -A | tr '\n' ' '); }
# A sanitizer's own handlers stand aside, so that the faults meet the programs' own.
asan=${ASAN_OPTIONS:+$ASAN_OPTIONS:}handle_segv=0:handle_sigbus=0:handle_sigill=0
asan+=:handle_sigfpe=0:handle_abort=0:disable_coredump=0

crash_case() {  # SIGNAL [--core]
    local sig=$1 core=${2:-}
    new_case "SIG$sig during flag's alarm${core:+, core dumps on}"
    printf '%s' "$message" >"$SITE/EXCH/M42.M\$"
    start_pane "ASAN_OPTIONS=$asan python3 $E2E_DIR/end_status.py \"\$W/pid\" \"\$W/status\" $core \"\$BIN/flag\" 42"
    if ! wait_text 'FILE CONTAINS PRIORITY' 8; then
        fail "$CASE: no Priority banner"
        end_case
        return
    fi
    sleep 0.3
    [[ $(listing TFC) == .* ]] && ok "$CASE: a temporary file when the signal comes" ||
        fail "$CASE: no temporary file when the signal comes ($(listing TFC))"
    kill -s "$sig" "$(cat "$WORK/pid")"
    local number
    number=$(kill -l "$sig")
    expect_exit $((128 + number)) 5
    local want="signal $number core"
    [[ $sig == XCPU ]] && want="exit $((128 + number))"
    local status
    status=$(cat "$WORK/status" 2>/dev/null)
    [[ $status == "$want"* ]] && ok "$CASE: ended as $status" || fail "$CASE: ended as '$status', want '$want'"
    if [[ -n $core ]]; then
        if [[ $(cat /proc/sys/kernel/core_pattern) == core* ]]; then
            [[ $status == "$want 1" ]] && ok "$CASE: the core dumped" || fail "$CASE: no core dump"
        else
            echo "skip: the system does not write core files to the current directory"
        fi
        rm -f "$SITE"/core*
    fi
    [[ -z $(listing TFC) ]] && ok "$CASE: no temporary file, no traffic file" ||
        fail "$CASE: TFC holds $(listing TFC)"
    expect_clean
    end_case
}

for sig in SEGV BUS ILL FPE ABRT SYS TRAP XCPU; do crash_case "$sig"; done
crash_case SEGV --core

e2e_done
