# Shared by the end-to-end tests: a private tmux server, panes that run the real
# programs in a site directory, and the comparison of a pane with the screen model.
# Source it, then call e2e_init NAME.
set -u

E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
BIN=${KEL_BIN_DIR:-$E2E_DIR/../../build/bin}
export LC_ALL=C.UTF-8
unset FLAG_KVT_SOUND  # the tests choose the sound device themselves
# and a run from an ssh session gets the same default device as one at the machine
unset SSH_CONNECTION SSH_TTY
case_number=0
source "$E2E_DIR/checks.sh"

e2e_init() {  # NAME
    for tool in flag kvt model_dump key_probe; do
        [[ -x $BIN/$tool ]] || { echo "FAIL: $BIN/$tool not built"; exit 1; }
    done
    command -v tmux >/dev/null || { echo "FAIL: tmux not installed"; exit 1; }
    ROOT=$(mktemp -d "${TMPDIR:-/tmp}/kel-e2e-$1-XXXXXX")
    SOCK=kel-e2e-$1-$$
    cat >"$ROOT/tmux.conf" <<'CONF'
set -g status off
set -g set-clipboard on
set -g allow-rename on
setw -g automatic-rename off
set -g history-limit 0
CONF
    # Tones go to ALSA's null device: nothing sounds and nothing is said.
    printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' >"$ROOT/alsa.conf"
    trap e2e_cleanup EXIT
}

e2e_cleanup() {
    tmux -L "$SOCK" kill-server 2>/dev/null
    rm -rf "$ROOT"
}

t() { tmux -L "$SOCK" "$@"; }

# A new case: WORK with a site of FLG.PRM and the directories TFC and EXCH.
new_case() {  # NAME
    case_number=$((case_number + 1))
    CASE=$1
    WORK=$ROOT/$case_number
    SITE=$WORK/site
    mkdir -p "$SITE/TFC" "$SITE/EXCH"
    printf 'C:\\TRENDAL\r\nTFC\r\nEXCH\r\n' >"$SITE/FLG.PRM"
    PANE=c$case_number
}

# Runs PROGRAM ARGS in the site without a terminal, input and output redirected, for at
# most twenty seconds; the exit code in RC, the output in $WORK/out, standard error in
# $WORK/err. AS=UID (with AS_GID, else the same number) runs it as that user.
run_in_site() {
    local as=()
    [[ -n ${AS:-} ]] && as=(setpriv --reuid="$AS" --regid="${AS_GID:-$AS}" --clear-groups)
    (cd "$SITE" && ALSA_CONFIG_PATH=$ROOT/alsa.conf timeout 20 "${as[@]}" "$BIN/$1" "${@:2}" \
        </dev/null >"$WORK/out" 2>"$WORK/err")
    RC=$?
}

# The checks of a run in the site: its exit code, a line of its output, and anything else.
expect_rc() {  # CODE
    if [[ $RC == "$1" ]]; then
        ok "$CASE: exit code $RC"
    else
        fail "$CASE: exit code $RC, want $1: $(head -c 300 "$WORK/err")"
    fi
}

expect_line() {  # PATTERN
    if grep -Eq -- "$1" "$WORK/out"; then
        ok "$CASE: shows /$1/"
    else
        fail "$CASE: no line /$1/ in: $(tr -s ' \n' ' ' <"$WORK/out" | head -c 400)"
    fi
}

expect_that() {  # WHAT TEST...
    local what=$1
    shift
    if "$@"; then ok "$CASE: $what"; else fail "$CASE: $what"; fi
}

# Starts the pane of the case with the command line CMD (shell text, run from the site;
# `run PROGRAM ARGS...` notes the pid), notes the pane's modes and lets it go.
start_pane() {  # [-s COLSxROWS] CMD
    local size=80x25
    if [[ $1 == -s ]]; then
        size=$2
        shift 2
    fi
    printf '%s\n' "$1" >"$WORK/cmd"
    t -u -f "$ROOT/tmux.conf" new-session -d -s "$PANE" -x "${size%x*}" -y "${size#*x}" \
        -e LC_ALL=C.UTF-8 -e "ALSA_CONFIG_PATH=$ROOT/alsa.conf" -e "BIN=$BIN" \
        "$E2E_DIR/pane_run.sh $WORK"
    pane_modes >"$WORK/modes.before"
    touch "$WORK/go"
}

# The command line that runs one program with its arguments, each quoted.
run_line() {  # PROGRAM ARGS...
    local line="run \"\$BIN/$1\""
    shift
    local a
    for a in "$@"; do line+=" $(printf '%q' "$a")"; done
    printf '%s' "$line"
}

pane_modes() {
    t display -p -t "$PANE" 'title=#{pane_title} window=#{window_name} alternate=#{alternate_on} cursor=#{cursor_flag} insert=#{insert_flag} keypad=#{keypad_flag} keypad_cursor=#{keypad_cursor_flag} mouse=#{mouse_any_flag} wrap=#{wrap_flag} origin=#{origin_flag} region=#{scroll_region_upper}-#{scroll_region_lower}'
    t list-buffers -F 'buffer=#{buffer_sample}' 2>/dev/null
}

# The pane as pane.py reads it: the cursor, then the cells with their attributes.
capture() {  # FILE
    t display -p -t "$PANE" 'cursor #{e|+:#{cursor_y},1} #{e|+:#{cursor_x},1}' >"$1"
    t capture-pane -e -p -N -t "$PANE" >>"$1"
}

# Milliseconds since the epoch.
now_ms() {
    local us=${EPOCHREALTIME/[.,]/}
    echo $((us / 1000))
}

# Waits until the pane's text matches the extended regular expression.
wait_text() {  # REGEX [SECONDS]
    local until=$(($(now_ms) + ${2:-5} * 1000))
    while :; do
        t capture-pane -p -t "$PANE" | grep -Eq -- "$1" && return 0
        (($(now_ms) > until)) && return 1
        sleep 0.02
    done
}

wait_file() {  # FILE [SECONDS]
    local tries=$((${2:-5} * 50))
    while [[ ! -e $1 ]] && ((tries-- > 0)); do sleep 0.02; done
    [[ -e $1 ]]
}

# The model of the same run: model_dump's options and program, on a copy of the site
# as it is now.
model() {  # OUT MODEL_DUMP_ARGS...
    local out=$1
    shift
    "$BIN/model_dump" --site "$SITE" "$@" >"$out" 2>"$out.err" || {
        echo "model_dump failed: $(cat "$out.err")"
        return 1
    }
}

# Compares the pane with a model until they agree or the time is up; says what differs.
expect_pane() {  # WHAT MODEL [SECONDS] [pane.py options...]
    local what=$1 modelFile=$2 seconds=${3:-3}
    shift 3 2>/dev/null || shift $#
    local tries=$((seconds * 20))
    if [[ ! -s $modelFile ]]; then
        fail "$CASE: $what: no model ($modelFile)"
        return 1
    fi
    while :; do
        capture "$WORK/pane"
        if python3 "$E2E_DIR/pane.py" compare "$modelFile" "$WORK/pane" "$@" >"$WORK/diff" 2>&1; then
            ok "$CASE: $what"
            return 0
        fi
        ((tries-- > 0)) || break
        sleep 0.05
    done
    fail "$CASE: $what: the pane differs from the model:"
    sed "s/^/    /" "$WORK/diff"
    return 1
}

# Compares a pane of plain text with a transcript until they agree or the time is up.
expect_transcript_pane() {  # WHAT TRANSCRIPT [SECONDS] [ROWS]
    local what=$1 transcript=$2 seconds=${3:-3} rows=${4:-25}
    local tries=$((seconds * 20))
    while :; do
        t capture-pane -p -t "$PANE" >"$WORK/pane.text"
        if python3 "$E2E_DIR/pane.py" transcript "$transcript" "$WORK/pane.text" --rows "$rows" >"$WORK/diff" 2>&1; then
            ok "$CASE: $what"
            return 0
        fi
        ((tries-- > 0)) || break
        sleep 0.05
    done
    fail "$CASE: $what: the pane is not the transcript:"
    sed "s/^/    /" "$WORK/diff"
    return 1
}

# Waits for the end of the pane's program; its exit code in RC.
wait_end() {  # [SECONDS]
    RC=
    if wait_file "$WORK/rc" "${1:-10}"; then
        RC=$(cat "$WORK/rc")
        return 0
    fi
    return 1
}

expect_exit() {  # CODE [SECONDS]
    if ! wait_end "${2:-10}"; then
        fail "$CASE: the program did not end"
        return 1
    fi
    if [[ $RC == "$1" ]]; then ok "$CASE: exit code $RC"; else fail "$CASE: exit code $RC, want $1"; fi
}

# After the end: the terminal's modes as before, no byte left unread, the pane's
# title, modes and tmux's buffers as before.
expect_clean() {
    if cmp -s "$WORK/stty.before" "$WORK/stty.after"; then
        ok "$CASE: stty -a the same after the run"
    else
        fail "$CASE: stty -a changed:"
        diff "$WORK/stty.before" "$WORK/stty.after" | sed 's/^/    /'
    fi
    if [[ -s $WORK/leftover ]] && [[ -n $(tr -d ' \n' <"$WORK/leftover") ]]; then
        fail "$CASE: bytes left unread on the terminal:$(cat "$WORK/leftover")"
    else
        ok "$CASE: no byte left over for the next reader"
    fi
    pane_modes >"$WORK/modes.after"
    if cmp -s "$WORK/modes.before" "$WORK/modes.after"; then
        ok "$CASE: the pane's title and modes unchanged"
    else
        fail "$CASE: the pane's title or modes changed:"
        diff "$WORK/modes.before" "$WORK/modes.after" | sed 's/^/    /'
    fi
}

end_case() { t kill-session -t "$PANE" 2>/dev/null; }

# send_key_table SEND WANT [SEND WANT ...]: each key sent to the pane (a tmux key name,
# or hex bytes after "hex:"), waiting for key_probe to record it in $WORK/keys; the key it
# must give goes into the array want.
send_key_table() {
    while (($# >= 2)); do
        local send=$1
        if [[ $send == hex:* ]]; then
            # shellcheck disable=SC2086
            t send-keys -t "$PANE" -H ${send#hex:}
        else
            t send-keys -t "$PANE" "$send"
        fi
        want+=("$2")
        shift 2
        for _ in $(seq 100); do
            (($(wc -l <"$WORK/keys") >= ${#want[@]})) && break
            sleep 0.01
        done
    done
}

# expect_keys: the keys key_probe recorded in $WORK/keys are those in want, in order.
expect_keys() {
    printf '%s\n' "${want[@]}" >"$WORK/keys.want"
    if cmp -s "$WORK/keys.want" "$WORK/keys"; then
        ok "$CASE: ${#want[@]} keys, each as it must be"
    else
        fail "$CASE: the keys differ (want, got):"
        paste -d'|' "$WORK/keys.want" "$WORK/keys" |
            awk -F'|' '$1 != $2 { print "    line " NR ": " $1 " | " $2 }'
        diff <(wc -l <"$WORK/keys.want") <(wc -l <"$WORK/keys") >/dev/null ||
            echo "    $(wc -l <"$WORK/keys.want") keys wanted, $(wc -l <"$WORK/keys") got"
    fi
}
