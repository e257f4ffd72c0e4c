#!/usr/bin/env bash
# The road of a message through the real programs on a real terminal, on sites that the
# message source fills: kelmor-send writes the message, flag moves it (its moving screen
# and banners), trendal refiles it, kvt transfers it (its header echo), kvt-receive takes
# it. The panes are checked against the screen model and against the texts they must
# show, every file byte for byte against what road_expect.py works out from the rules
# of the files, every exit code, and the terminal as it was after each run.
#
# The cases run at once, each in the background with its own tmux server and site, so
# that the test lasts about as long as its longest case; each one's report is printed
# when all are done.
source "$(dirname "$0")/e2e_lib.sh"
e2e_init road

expect() { python3 "$E2E_DIR/road_expect.py" "$@"; }

# ---- A case in the background: its own server, its site, one pane for each run ----

case_pids=()
case_names=()
case_socks=()

road_case() {  # NAME FUNCTION
    new_case "$1"
    local sock=kel-e2e-road-$$-$case_number
    (
        SOCK=$sock
        CASE_DIR=$WORK
        runs=0
        local began
        began=$(now_ms)
        "$2"
        echo "     $CASE took $(($(now_ms) - began)) ms"
        t kill-server 2>/dev/null
        ((failures == 0))
    ) >"$ROOT/$1.log" 2>&1 &
    case_pids+=($!)
    case_names+=("$1")
    case_socks+=("$sock")
}

# Also when the test is stopped: the cases still running, then their servers.
road_cleanup() {
    local sock
    ((${#case_pids[@]} > 0)) && kill "${case_pids[@]}" 2>/dev/null
    for sock in "${case_socks[@]}"; do tmux -L "$sock" kill-server 2>/dev/null; done
    e2e_cleanup
}
trap road_cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

road_wait() {
    local i
    for i in "${!case_pids[@]}"; do
        if ! wait "${case_pids[$i]}"; then
            failures=$((failures + 1))
        fi
        echo "== ${case_names[$i]}"
        cat "$ROOT/${case_names[$i]}.log"
    done
}

# One program run in the case's site: a folder of its own for pane_run.sh's notes and a
# pane of its own.
pane_for() {  # LABEL CMD
    runs=$((runs + 1))
    WORK=$CASE_DIR/run$runs-$1
    mkdir -p "$WORK"
    ln -s "$SITE" "$WORK/site"
    PANE=r$runs
    start_pane "$2"
}

# A stand-in run in the site, outside tmux; its output in OUT.
tool() {  # CODE TOOL ARGS...
    local want=$1 name=$2
    shift 2
    OUT=$( (cd "$SITE" && "$BIN/$name" "$@") 2>&1)
    local rc=$?
    if [[ $rc == "$want" ]]; then
        ok "$CASE: $name $* exits with $rc"
    else
        fail "$CASE: $name $* exits with $rc, want $want: $OUT"
    fi
}

expect_bytes() {  # WHAT FILE EXPECTED_FILE
    if [[ ! -f $2 ]]; then
        fail "$CASE: $1: no file ${2#"$SITE"/}"
    elif cmp -s "$2" "$3"; then
        ok "$CASE: $1, byte for byte"
    else
        fail "$CASE: $1 differs (- want, + got):"
        diff <(cat -A "$3") <(cat -A "$2") | sed 's/^/    /'
    fi
}

expect_site() {  # WHAT PATHS...: every file and folder of the site, and nothing else
    local what=$1 got want
    shift
    got=$(cd "$SITE" && find . -mindepth 1 | sed 's|^\./||' | LC_ALL=C sort)
    want=$(printf '%s\n' "$@" | LC_ALL=C sort)
    if [[ $got == "$want" ]]; then
        ok "$CASE: $what"
    else
        fail "$CASE: $what: the site holds:"
        diff <(echo "$want") <(echo "$got") | sed 's/^/    /'
    fi
}

# A screen row from its texts and their columns: "row_text 28 'NR 7' 37 X".
row_text() {  # COLUMN TEXT ...
    local s=
    while (($# >= 2)); do
        while ((${#s} < $1 - 1)); do s+=' '; done
        s+=$2
        shift 2
    done
    printf '%s' "$s"
}

repeat() {  # N TEXT
    local s= i
    for ((i = 0; i < $1; i++)); do s+=$2; done
    printf '%s' "$s"
}

# The pane's rows as text (trailing blanks dropped) against ROW=TEXT pairs.
expect_rows() {  # WHAT ROW=TEXT...
    local what=$1 rows pair bad=
    shift
    rows=$(t capture-pane -p -t "$PANE")
    for pair in "$@"; do
        local r=${pair%%=*} want=${pair#*=} got
        got=$(sed -n "${r}p" <<<"$rows")
        [[ $got == "$want" ]] || bad+=$'\n'"    row $r: '$got'"$'\n'"      want '$want'"
    done
    if [[ -z $bad ]]; then ok "$CASE: $what"; else fail "$CASE: $what:$bad"; fi
}

# Rows 7 on of kvt's echo: the first 14 lines of the traffic file, one a row.
echo_rows() {  # TRAFFIC
    local n=7 line
    while IFS= read -r line && ((n <= 20)); do
        printf '%s\n' "$n=${line%$'\r'}"
        n=$((n + 1))
    done <"$1"
}

moving_rows() {  # DIGITS: the moving screen below the banners
    local arrow
    arrow="$(repeat 4 '═')> TFC"
    printf '%s\n' "8=$(row_text 29 'MOVING KELMOR MESSAGE')" \
        "10=$(row_text 28 "NR $1" 37 "$arrow")" "14=$(row_text 34 'PLEASE WAIT...')"
}

# The pane of a program that has ended (against the model of the end, made on the
# site as it was before the run), and the terminal, as they should be.
after_run() {  # WHAT MODEL
    expect_pane "$1" "$2" 2 --cursor
    expect_clean
    end_case
}

# ---- The worked example, the whole road ----

road_worked_example() {
    printf '%s\n' HEADER 'DE STATION' 'PP 123' '' TEXT NNNN 'DE STATION NR 7' 'ZZ 045' NNNN \
        >"$CASE_DIR/message.txt"
    printf '%s\r\n' HEADER 'DE STATION' 'PP 123' '' TEXT NNNN 'DE STATION NR 7' 'ZZ 045' NNNN \
        >"$CASE_DIR/message.want"
    printf '%s\r\n' '*** ' 'DE STATION' 'PP 123' TEXT '' '' '' '' NNNN \
        '*** ' 'DE STATION NR 7' 'ZZ 045' '' '' '' '' NNNN >"$CASE_DIR/traffic.want"
    grep -v '^\*\*\*' "$CASE_DIR/traffic.want" >"$CASE_DIR/refiled.want"
    { printf 'ATS KE42 TFC (1 ZZ, 1 PP)\r\n\r\n'; cat "$CASE_DIR/refiled.want"; } \
        >"$CASE_DIR/transfer.want"

    tool 0 kelmor-send --from "$CASE_DIR/message.txt" 42
    expect_bytes "the message file as the source wrote it" "$SITE/EXCH/M42.M\$" "$CASE_DIR/message.want"

    # flag: the Priority banner, then the Flash banner, then three seconds more.
    model "$CASE_DIR/moving" --at clearing flag 42
    model "$CASE_DIR/flag.end" flag 42
    pane_for flag "$(run_line flag 42)"
    local rows=()
    if wait_text 'FILE CONTAINS FLASH' 15; then
        expect_pane "the moving screen with both banners in the last wait" "$CASE_DIR/moving" 3 --cursor
        mapfile -t rows < <(moving_rows 42)
        expect_rows "the banners and the moving screen's texts" \
            "1=FILE CONTAINS FLASH MESSAGE(S)" 2= "3=FILE CONTAINS PRIORITY MESSAGE(S)" "${rows[@]}"
    else
        fail "$CASE: no Flash banner"
    fi
    expect_exit 0 8
    after_run "flag ends on a cleared screen" "$CASE_DIR/flag.end"
    expect_bytes "the traffic file" "$SITE/TFC/&KE42" "$CASE_DIR/traffic.want"
    expect_bytes "the message file after flag" "$SITE/EXCH/M42.M\$" "$CASE_DIR/message.want"

    tool 0 trendal '&KE42'
    expect_bytes "the refiled traffic file" "$SITE/TFC/&KE42" "$CASE_DIR/refiled.want"

    # kvt: the Flash alarm, the Priority alarm, then the echo of the first 14 of the 15
    # lines and "PLEASE WAIT..." in its last pause, which a key cuts short.
    model "$CASE_DIR/echo" --at clearing kvt '&KE42'
    model "$CASE_DIR/kvt.end" --key 30:0d kvt '&KE42'
    pane_for kvt "$(run_line kvt '&KE42')"
    if wait_text 'PLEASE WAIT' 15; then
        expect_pane "the header echo with both banners in the last pause" "$CASE_DIR/echo" 2 --cursor
        mapfile -t rows < <(echo_rows "$CASE_DIR/refiled.want")
        expect_rows "the banners, the header, 14 lines of traffic and PLEASE WAIT..." \
            "1=FILE CONTAINS FLASH      MESSAGE(S)" 2= "3=FILE CONTAINS PRIORITY   MESSAGE(S)" \
            4= "5=ATS KE42 TFC (1 ZZ, 1 PP)" 6= "${rows[@]}" 21= "22=PLEASE WAIT..." 23=
        t send-keys -t "$PANE" Enter
    else
        fail "$CASE: no PLEASE WAIT... of kvt"
    fi
    expect_exit 0 3
    after_run "kvt ends on a cleared screen after the key" "$CASE_DIR/kvt.end"
    expect_bytes "the transfer file" "$SITE/EXCH/&KE42.R" "$CASE_DIR/transfer.want"
    expect_bytes "the traffic file after kvt" "$SITE/TFC/&KE42" "$CASE_DIR/refiled.want"

    tool 0 kvt-receive
    [[ $OUT == '&KE42.R: "ATS KE42 TFC (1 ZZ, 1 PP)" -> '*'/received/&KE42.R' ]] &&
        ok "$CASE: the receiver reports the file it took" || fail "$CASE: the receiver said: $OUT"
    expect_bytes "the transfer file as received" "$SITE/received/&KE42.R" "$CASE_DIR/transfer.want"
    expect_site "no other file anywhere, no temporary left" FLG.PRM TFC 'TFC/&KE42' EXCH 'EXCH/M42.M$' \
        received 'received/&KE42.R'
}

# ---- flag twice on the same number ----

road_flag_twice() {
    tool 0 kelmor-send --precedences RR --messages 3 --nr alternate --blank-lines 2 --preamble 2 7
    cp "$SITE/EXCH/M7.M\$" "$CASE_DIR/message.want"
    expect "traffic" "$SITE/EXCH/M7.M\$" >"$CASE_DIR/traffic.want"

    # The first run: the moving screen alone (no precedence line), then three seconds.
    model "$CASE_DIR/moving" --at clearing flag 7
    model "$CASE_DIR/flag.end" flag 7
    pane_for flag "$(run_line flag 7)"
    local shown ended rows=()
    if wait_text 'PLEASE WAIT' 5; then
        shown=$(now_ms)
        expect_pane "the moving screen" "$CASE_DIR/moving" 2 --cursor
        mapfile -t rows < <(moving_rows 7)
        expect_rows "the moving screen's texts, nothing in rows 1 to 3" 1= 2= 3= "${rows[@]}" 15=
    else
        fail "$CASE: no moving screen"
    fi
    expect_exit 0 8
    ended=$(now_ms)
    if [[ -n ${shown:-} ]]; then
        (((ended - shown) >= 2000)) && ok "$CASE: flag waited before it ended ($((ended - shown)) ms)" ||
            fail "$CASE: flag ended $((ended - shown)) ms after its moving screen, want about 3000"
    fi
    after_run "the first run ends on a cleared screen" "$CASE_DIR/flag.end"
    expect_bytes "the traffic file" "$SITE/TFC/&KE7" "$CASE_DIR/traffic.want"
    local before
    before=$(stat -c '%i %s %y' "$SITE/TFC/&KE7")

    # The second run: the already-moved panel waits for a key, and nothing is written.
    model "$CASE_DIR/panel" --at keywait flag 7
    model "$CASE_DIR/panel.end" --key 20:20 flag 7
    pane_for flag-again "$(run_line flag 7)"
    if wait_text 'AND RERUN' 5; then
        expect_pane "the already-moved panel at its key wait" "$CASE_DIR/panel" 3 --cursor
        local side='║' rule
        rule=$(repeat 39 '═')
        expect_rows "the already-moved panel's texts" \
            "7=$(row_text 20 "╔${rule}╗")" "8=$(row_text 20 "$side" 26 'FILE HAS ALREADY BEEN MOVED' 60 "$side")" \
            "9=$(row_text 20 "╚${rule}╝")" \
            "12=$(row_text 5 'IF YOU WISH TO MOVE THE FILE AGAIN, YOU MUST FIRST DELETE THE FILE')" \
            "14=TFC\\&KE7 AND RERUN 'FLAG'."
        sleep 0.3
        [[ -e $WORK/rc ]] && fail "$CASE: the panel ended without a key"
        t send-keys -t "$PANE" Space
    else
        fail "$CASE: no already-moved panel"
    fi
    expect_exit 0 3
    after_run "a key ends the panel on a cleared screen" "$CASE_DIR/panel.end"
    expect_bytes "the traffic file after the second run" "$SITE/TFC/&KE7" "$CASE_DIR/traffic.want"
    [[ $(stat -c '%i %s %y' "$SITE/TFC/&KE7") == "$before" ]] &&
        ok "$CASE: the traffic file not written again" || fail "$CASE: the traffic file was written again"
    expect_bytes "the message file" "$SITE/EXCH/M7.M\$" "$CASE_DIR/message.want"
    expect_site "no other file" FLG.PRM TFC 'TFC/&KE7' EXCH 'EXCH/M7.M$'
}

# ---- kvt refuses the traffic until trendal has refiled it ----

road_refile_first() {
    tool 0 kelmor-send --precedences RR,OO,RR,RR --nr all --blank-lines 2 --text-lines 2 9
    cp "$SITE/EXCH/M9.M\$" "$CASE_DIR/message.want"
    expect "traffic" "$SITE/EXCH/M9.M\$" >"$CASE_DIR/traffic.want"

    model "$CASE_DIR/flag.end" flag 9
    pane_for flag "$(run_line flag 9)"
    wait_text 'FILE CONTAINS IMMEDIATE' 5 || fail "$CASE: no Immediate banner"
    expect_exit 0 12
    after_run "flag ends on a cleared screen" "$CASE_DIR/flag.end"
    expect_bytes "the traffic file, four markers in it" "$SITE/TFC/&KE9" "$CASE_DIR/traffic.want"
    [[ $(grep -c '^\*\*\* ' "$SITE/TFC/&KE9") == 4 ]] || fail "$CASE: want four refile markers"

    # kvt before the refiling: the refile panel, and it ends at once.
    model "$CASE_DIR/refuse" kvt '&KE9'
    pane_for kvt-refused "$(run_line kvt '&KE9')"
    expect_exit 0 5
    expect_pane "the refile panel" "$CASE_DIR/refuse" 2 --cursor
    local side='║' rule
    rule=$(repeat 47 '═')
    expect_rows "the refile panel's texts" \
        "9=$(row_text 8 "╔${rule}╗")" \
        "10=$(row_text 8 "$side" 12 'TRAFFIC HAS NOT BEEN PROPERLY REFILED YET.' 56 "$side")" \
        "11=$(row_text 8 "╚${rule}╝")" 12= 13= "14=$(row_text 10 "RUN 'TRENDAL' AND REFILE THE TRAFFIC.")"
    expect_clean
    end_case
    expect_bytes "the traffic file after the refusal" "$SITE/TFC/&KE9" "$CASE_DIR/traffic.want"
    expect_site "no transfer file" FLG.PRM TFC 'TFC/&KE9' EXCH 'EXCH/M9.M$'

    tool 0 trendal '&KE9'
    expect "refiled" "$CASE_DIR/traffic.want" >"$CASE_DIR/refiled.want"
    expect_bytes "the refiled traffic file" "$SITE/TFC/&KE9" "$CASE_DIR/refiled.want"
    expect "transfer" '&KE9' "$CASE_DIR/refiled.want" >"$CASE_DIR/transfer.want"
    local header
    header=$(expect "header" '&KE9' "$CASE_DIR/refiled.want")
    [[ $header == 'ATS KE9 TFC (1 OO, 3 R)' ]] || fail "$CASE: the expected header is $header"

    # kvt after the refiling: the Immediate alarm, the echo of 14 lines, PLEASE WAIT...
    # written again for each later line, and the last pause in full.
    model "$CASE_DIR/echo" --at clearing kvt '&KE9'
    model "$CASE_DIR/kvt.end" kvt '&KE9'
    pane_for kvt "$(run_line kvt '&KE9')"
    local shown ended rows=()
    if wait_text 'PLEASE WAIT' 15; then
        shown=$(now_ms)
        expect_pane "the header echo with the Immediate banner in the last pause" "$CASE_DIR/echo" 2 --cursor
        mapfile -t rows < <(echo_rows "$CASE_DIR/refiled.want")
        expect_rows "the banner, the header, 14 lines of traffic and PLEASE WAIT..." \
            1= "2=FILE CONTAINS IMMEDIATE  MESSAGE(S)" 3= 4= "5=$header" 6= "${rows[@]}" 21= \
            "22=PLEASE WAIT..." 23=
    else
        fail "$CASE: no PLEASE WAIT... of kvt"
    fi
    expect_exit 0 8
    ended=$(now_ms)
    if [[ -n ${shown:-} ]]; then
        (((ended - shown) >= 2500)) && ok "$CASE: kvt paused before it ended ($((ended - shown)) ms)" ||
            fail "$CASE: kvt ended $((ended - shown)) ms after its echo, want about 3000"
    fi
    after_run "kvt ends on a cleared screen" "$CASE_DIR/kvt.end"
    expect_bytes "the transfer file" "$SITE/EXCH/&KE9.R" "$CASE_DIR/transfer.want"

    tool 0 kvt-receive
    expect_bytes "the transfer file as received" "$SITE/received/&KE9.R" "$CASE_DIR/transfer.want"
    expect_bytes "the message file" "$SITE/EXCH/M9.M\$" "$CASE_DIR/message.want"
    expect_site "no other file anywhere" FLG.PRM TFC 'TFC/&KE9' EXCH 'EXCH/M9.M$' received 'received/&KE9.R'
}

started=$(now_ms)
road_case worked_example road_worked_example
road_case flag_twice road_flag_twice
road_case refile_first road_refile_first
road_wait
echo "wall time $(($(now_ms) - started)) ms"
e2e_done
