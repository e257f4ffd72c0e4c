#!/usr/bin/env bash
# A table of terminals: each TERM, with and without NO_COLOR, in each locale installed
# (C, and C.UTF-8 or en_US.UTF-8), over flag's syntax panel and kvt's echo. Each pane
# is compared with what that terminal must show of the model: in UTF-8 and colour cell
# for cell as ever; in monochrome bright as bold and blink kept, no colour; in C the
# glyphs in ASCII, the frames through the line-drawing set; TERM=dumb the plain
# transcript. Every case ends with the terminal as it was. The cases run side by side,
# each in a pane of its own; kvt's echo, shown for three seconds only, starts in its pane
# only when the test is ready to look at it. Last, an end by Ctrl-C leaves the cursor
# below the screen.
source "$(dirname "$0")/e2e_lib.sh"
e2e_init terminals

terms=(xterm-256color screen linux vt100 dumb)
locales=(C C.UTF-8)
locale -a 2>/dev/null | grep -qix 'en_US.utf8' && locales+=(en_US.UTF-8)

# The traffic of the echo: code page 437 text, an accented letter, a frame's corner and
# run, a block; Routine, so that the echo follows at once.
traffic() {
    printf '%s\r\n' "DE KE 42" "RR 0123" $'ROUTINE TEXT \x8e\x81 \xc9\xcd\xcd\xbb \xdb' \
        "" "" "" "" "NNNN" >"$SITE/TFC/&KE42"
}

# The command line of a case: the program in exactly that environment. A held case
# waits in its pane, the terminal's modes noted, until check_case writes a line into
# its FIFO WORK/release.
case_line() {  # [--held] TERM NO_COLOR LOCALE PROGRAM ARGS...
    if [[ $1 == --held ]]; then
        printf 'read -r -t 600 _ <"$W/release"; '
        shift
    fi
    local term=$1 noColour=$2 locale=$3
    shift 3
    local envs="env -u NO_COLOR TERM=$term LC_ALL=$locale"
    [[ -n $noColour ]] && envs+=" NO_COLOR=1"
    printf 'run %s "$BIN/%s"' "$envs" "$1"
    shift
    local a
    for a in "$@"; do printf ' %q' "$a"; done
}

# The model as that terminal shows it (model_dump's options and program), or for
# TERM=dumb the transcript of the whole run.
case_model() {  # OUT TERM NO_COLOR LOCALE MODEL_DUMP_ARGS...
    local out=$1 term=$2 noColour=$3 locale=$4
    shift 4
    if [[ $term == dumb ]]; then
        local program=()
        while (($#)); do
            case $1 in
            --at) shift 2 ;;
            *) program+=("$1"); shift ;;
            esac
        done
        set -- --output-redirected --at transcript "${program[@]}"
    else
        set -- --shown-on "$term" "$@"
    fi
    env -u NO_COLOR ${noColour:+NO_COLOR=1} LC_ALL="$locale" "$BIN/model_dump" --site "$SITE" \
        "$@" >"$out" 2>"$out.err" || echo "model_dump failed: $(cat "$out.err")"
}

# One pane: what it shows at its wait, then a key ends it. On TERM=dumb the transcript
# shows a screen only before it is cleared, at a key wait and at the end: kvt's echo is
# seen at its end. A held case (kvt's echo in a terminal) is let go here, just before it
# is looked at. kvt ends three seconds after PLEASE WAIT by itself as after the key, so
# the key goes only while kvt has time left to read it: after its end it would be a byte
# left over on the terminal.
check_case() {  # ENTRY
    local case_number term kind  # new_case goes on counting from the last one started
    IFS='|' read -r case_number CASE term kind <<<"$1"
    WORK=$ROOT/$case_number
    SITE=$WORK/site
    PANE=c$case_number
    if [[ $kind == echo && $term != dumb ]]; then
        timeout 20 bash -c 'echo go >"$1"' _ "$WORK/release" || fail "$CASE: its pane never waited"
    fi
    if [[ $term == dumb && $kind == echo ]]; then
        expect_exit 0 20
        expect_transcript_pane "the transcript" "$WORK/end" 2
    else
        local shown
        if [[ $kind == panel ]]; then
            wait_text 'Strike any Key' 10 || fail "$CASE: no key wait"
        else
            wait_text 'PLEASE WAIT' 20 || fail "$CASE: no PLEASE WAIT"
        fi
        shown=$(now_ms)
        if [[ $term == dumb ]]; then
            expect_transcript_pane "the transcript at the key wait" "$WORK/model" 3
        else
            expect_pane "what the terminal must show" "$WORK/model" 2 --cursor
        fi
        if [[ $kind == panel ]] || (($(now_ms) - shown < 2000)); then
            t send-keys -t "$PANE" x
        else
            echo "note $CASE: no key, the echo's three seconds nearly over"
        fi
        expect_exit 0 8
        if [[ $term == dumb ]]; then
            expect_transcript_pane "the transcript at the end" "$WORK/end" 2
        else
            expect_pane "after the key" "$WORK/end" 2 --cursor
        fi
    fi
    if [[ $term == dumb ]] && t capture-pane -e -p -t "$PANE" | grep -q $'\e'; then
        fail "$CASE: attributes on a terminal that cannot address its cursor"
    fi
    expect_clean
    end_case
}

# The panels wait for their key: all of them start at once. kvt's echo stays three
# seconds: its panes are held, and each runs when it is checked (on TERM=dumb, where it
# is seen at the end, they all start at once).
panels=()
for term in "${terms[@]}"; do
    for noColour in "" 1; do
        for locale in "${locales[@]}"; do
            new_case "panel, $term${noColour:+ NO_COLOR} $locale"
            case_model "$WORK/model" "$term" "$noColour" "$locale" --at keywait --key 1:78 flag
            case_model "$WORK/end" "$term" "$noColour" "$locale" --key 1:78 flag
            start_pane "$(case_line "$term" "$noColour" "$locale" flag)"
            panels+=("$case_number|$CASE|$term|panel")
        done
    done
done
for term in "${terms[@]}"; do
    echoes=()
    for noColour in "" 1; do
        for locale in "${locales[@]}"; do
            new_case "kvt echo, $term${noColour:+ NO_COLOR} $locale"
            traffic
            mkfifo "$WORK/release"
            case_model "$WORK/model" "$term" "$noColour" "$locale" --at clearing kvt '&KE42'
            case_model "$WORK/end" "$term" "$noColour" "$locale" kvt '&KE42'
            if [[ $term == dumb ]]; then
                # The transcript is there at the end, whenever the test looks.
                start_pane "$(case_line "$term" "$noColour" "$locale" kvt '&KE42')"
            else
                start_pane "$(case_line --held "$term" "$noColour" "$locale" kvt '&KE42')"
            fi
            echoes+=("$case_number|$CASE|$term|echo")
        done
    done
    for entry in "${echoes[@]}"; do check_case "$entry"; done
done
for entry in "${panels[@]}"; do check_case "$entry"; done

# Ctrl-C during flag's move: the screen stays, and the cursor waits below its last row
# that holds anything, in column 1, for the shell.
new_case interrupted_move
printf '%s\r\n' "DE KE 42" "PP 0123" "PRIORITY TEXT" "NNNN" >"$SITE/EXCH/M42.M\$"
start_pane "$(run_line flag 42)"
if wait_text 'FILE CONTAINS PRIORITY' 8; then
    t send-keys -t "$PANE" C-c
    expect_exit 130 5
    last=$(t capture-pane -p -t "$PANE" | grep -n '[^ ]' | tail -1 | cut -d: -f1)
    cursor=$(t display -p -t "$PANE" '#{e|+:#{cursor_y},1} #{e|+:#{cursor_x},1}')
    [[ $cursor == "$((last + 1)) 1" ]] && ok "$CASE: the cursor below the last row in use ($last)" ||
        fail "$CASE: the cursor at $cursor, the last row in use $last"
    t capture-pane -p -t "$PANE" | grep -q 'MOVING KELMOR MESSAGE' && ok "$CASE: the screen stays" ||
        fail "$CASE: the moving screen is gone"
    expect_clean
else
    fail "$CASE: no Priority banner"
fi
end_case

e2e_done
