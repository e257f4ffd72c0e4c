#!/usr/bin/env bash
# flag's syntax panel on a real terminal: the pane equals the screen model cell for
# cell, a key ends it with the terminal as it was, a smaller pane shows the part of the
# model around the cursor; with output piped, the plain transcript and not one escape
# byte; with input from /dev/null or a pipe, the panel and the end of the input (the
# panel left on the screen when the input has run out).
source "$(dirname "$0")/e2e_lib.sh"
e2e_init flag_screen

new_case syntax_panel
model "$ROOT/panel" --at keywait flag
start_pane "$(run_line flag)"
expect_pane "the panel at its key wait, cell for cell and the cursor" "$ROOT/panel" 3 --cursor
t send-keys -t "$PANE" F1
expect_exit 0
model "$WORK/end" --key 1:003b flag
expect_pane "F1 ends it and the screen is cleared" "$WORK/end" 2 --cursor
expect_clean
end_case

# A smaller pane shows the part of the model around the cursor: the prompt of the key
# wait is in view; at 80x25 the whole screen again.
prompt_in_view() {  # ROWS
    local row
    row=$(t capture-pane -p -t "$PANE" | grep -n 'Strike any Key' | cut -d: -f1)
    [[ -n $row ]] && ok "$CASE: the prompt in view on row $row of $1" ||
        fail "$CASE: no prompt in view"
}
new_case small_pane
start_pane -s 60x20 "$(run_line flag)"
expect_pane "a 60x20 pane shows the model around the cursor" "$ROOT/panel" 3 --rows 20 --cols 60 --cursor
prompt_in_view 20
t resize-window -t "$PANE" -x 80 -y 25
expect_pane "the whole screen at 80x25" "$ROOT/panel" 2 --cursor
t resize-window -t "$PANE" -x 40 -y 10
expect_pane "a 40x10 pane follows the cursor" "$ROOT/panel" 2 --rows 10 --cols 40 --cursor
prompt_in_view 10
# Back to the size it started at, so that the terminal's modes end as they began.
t resize-window -t "$PANE" -x 60 -y 20
expect_pane "at 60x20 again" "$ROOT/panel" 2 --rows 20 --cols 60 --cursor
sleep 0.5  # tmux tells the terminal its new size a moment later
t send-keys -t "$PANE" x
expect_exit 0
expect_clean
end_case

# SIGWINCH: the panel drawn again at each size.
new_case resized
start_pane "$(run_line flag)"
expect_pane "at 80x25" "$ROOT/panel" 3 --cursor
t resize-window -t "$PANE" -x 60 -y 20
expect_pane "shrunk to 60x20" "$ROOT/panel" 2 --rows 20 --cols 60 --cursor
t resize-window -t "$PANE" -x 100 -y 30
expect_pane "grown to 100x30" "$ROOT/panel" 2 --rows 30 --cols 100 --cursor
t resize-window -t "$PANE" -x 80 -y 25
expect_pane "back at 80x25" "$ROOT/panel" 2 --cursor
sleep 0.5  # tmux tells the terminal its new size a moment later
t send-keys -t "$PANE" x
expect_exit 0
expect_clean
end_case

# Ctrl-Z under a shell with job control: the terminal as it was while stopped; after
# fg the mode is set again (one key without Enter ends the panel) and the whole screen
# is drawn again over what the shell wrote.
new_case suspended
start_pane "set -m; $(run_line flag); echo \$? >\"\$W/stopped\"; stty -a >\"\$W/stty.stopped\"; printf '\\e[H\\e[2JTHE SHELL WROTE HERE'; fg >/dev/null; rc=\$?"
expect_pane "the panel" "$ROOT/panel" 3 --cursor
t send-keys -t "$PANE" C-z
if wait_file "$WORK/stopped" 3; then
    [[ $(cat "$WORK/stopped") == 148 ]] && ok "$CASE: stopped by SIGTSTP" ||
        fail "$CASE: status $(cat "$WORK/stopped") when stopped, want 148"
    cmp -s "$WORK/stty.before" "$WORK/stty.stopped" && ok "$CASE: the modes as they were while stopped" ||
        fail "$CASE: the modes differ while stopped: $(diff "$WORK/stty.before" "$WORK/stty.stopped")"
else
    fail "$CASE: Ctrl-Z did not stop it"
fi
expect_pane "drawn again after fg" "$ROOT/panel" 3 --cursor
t send-keys -t "$PANE" x
expect_exit 0
expect_clean
end_case

new_case output_piped
start_pane "$(run_line flag) | cat >\"\$W/out\"; rc=\${PIPESTATUS[0]}"
for _ in $(seq 150); do grep -qs 'Strike any Key' "$WORK/out" && break; sleep 0.02; done
t send-keys -t "$PANE" x
expect_exit 0
model "$WORK/transcript" --output-redirected --key 1:78 --at transcript flag
if grep -q $'\e' "$WORK/out"; then
    fail "$CASE: an escape byte in the piped output"
else
    ok "$CASE: no escape byte in the piped output"
fi
if cmp -s "$WORK/transcript" "$WORK/out"; then
    ok "$CASE: the piped output is the transcript"
else
    fail "$CASE: the piped output differs from the transcript:"
    diff "$WORK/transcript" "$WORK/out" | sed 's/^/    /'
fi
if [[ -z $(t capture-pane -p -t "$PANE" | tr -d ' \n') ]]; then
    ok "$CASE: nothing drawn on the terminal"
else
    fail "$CASE: the terminal shows something"
fi
expect_clean
end_case

# Input from /dev/null: the key wait ends the program at once, every panel left on the
# screen as it stood at the wait, the cursor after the prompt.
new_case input_dev_null
start_pane "$(run_line flag) </dev/null"
expect_exit 0
expect_pane "the panel stays when the input has run out" "$ROOT/panel" 2 --cursor
expect_clean
end_case

new_case input_dev_null_no_site
rm "$SITE/FLG.PRM"
model "$WORK/panel" --at keywait flag 42
start_pane "$(run_line flag 42) </dev/null"
expect_exit 0
expect_pane "the FLG.PRM panel stays when the input has run out" "$WORK/panel" 2 --cursor
expect_clean
end_case

new_case input_pipe
start_pane "(sleep 2; printf x) | $(run_line flag)"
expect_pane "the panel waits for the pipe's byte" "$ROOT/panel" 1 --cursor
[[ -e $WORK/rc ]] && fail "$CASE: ended before the pipe's byte"
expect_exit 0
model "$WORK/end" --input-redirected --key 1:78 flag
expect_pane "the pipe's byte ends it and the screen is cleared" "$WORK/end" 2 --cursor
expect_clean
end_case

e2e_done
