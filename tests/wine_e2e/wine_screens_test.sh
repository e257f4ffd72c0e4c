#!/usr/bin/env bash
# flag.exe and kvt.exe under Wine in tmux: the syntax panel and the already-moved panel
# read back from the pane equal the screen model cell for cell; a letter, an arrow and
# F1 each end one wait; an 80x12 console shows the rows that end at the cursor; Ctrl-C
# during the move leaves the cursor below the last row in use; with output piped, the
# plain transcript as on Linux; with input from a pipe or /dev/null, the panel and the
# end of the input; each key that the console gives is exactly one key.
source "$(dirname "$0")/wine_lib.sh"
wine_init wine_screens

for key in a Up F1; do
    new_case "syntax_panel_$key"
    model "$ROOT/panel" --at keywait flag
    start_pane "$(wine_line flag.exe)"
    expect_console "flag's syntax panel at its key wait" "$ROOT/panel"
    t send-keys -t "$PANE" "$key"
    expect_exit 0
    model "$WORK/end" --key 1:78 flag
    expect_console "$key ends it and the screen is cleared" "$WORK/end"
    end_case
done

# A console window smaller than the model shows the part around the cursor, as a
# terminal does: at 80x12 the rows that end at the key wait's prompt (row 16).
new_case small_console
start_pane -s 80x12 "$(wine_line flag.exe)"
expect_pane "an 80x12 console shows the rows that end at the cursor" "$ROOT/panel" 5 \
    --rows 12 --cols 80 --cursor --console
if t capture-pane -p -t "$PANE" | grep -q 'Strike any Key'; then
    ok "$CASE: the prompt in view"
else
    fail "$CASE: no prompt in view"
fi
t send-keys -t "$PANE" x
expect_exit 0
end_case

# Ctrl-C during flag's move: the screen stays, and the cursor waits below its last row
# that holds anything, in column 1, as on Linux.
new_case interrupted_move
printf '%s\r\n' "DE KE 42" "PP 0123" "PRIORITY TEXT" "NNNN" >"$SITE/EXCH/M42.M\$"
start_pane "$(wine_line flag.exe 42)"
if wait_text 'FILE CONTAINS PRIORITY' 10; then
    t send-keys -t "$PANE" C-c
    expect_exit 130 10
    last=$(t capture-pane -p -t "$PANE" | grep -n '[^ ]' | tail -1 | cut -d: -f1)
    cursor=$(t display -p -t "$PANE" '#{e|+:#{cursor_y},1} #{e|+:#{cursor_x},1}')
    [[ $cursor == "$((last + 1)) 1" ]] && ok "$CASE: the cursor below the last row in use ($last)" ||
        fail "$CASE: the cursor at $cursor, the last row in use $last"
    t capture-pane -p -t "$PANE" | grep -q 'MOVING KELMOR MESSAGE' && ok "$CASE: the screen stays" ||
        fail "$CASE: the moving screen is gone"
else
    fail "$CASE: no Priority banner"
fi
end_case

new_case already_moved
printf 'DE X\r\n' >"$SITE/EXCH/M42.M\$"
printf 'DE X\r\n' >"$SITE/TFC/&KE42"
model "$WORK/panel" --at keywait flag 42
start_pane "$(wine_line flag.exe 42)"
expect_console "flag's already-moved panel at its key wait" "$WORK/panel"
t send-keys -t "$PANE" x
expect_exit 0
end_case

new_case kvt_panel
model "$WORK/panel" kvt
start_pane "$(wine_line kvt.exe)"
expect_exit 0
expect_console "kvt's panel for a missing name, left on the screen" "$WORK/panel"
end_case

new_case output_piped
start_pane "$(wine_line flag.exe) | cat >\"\$W/out\"; rc=\${PIPESTATUS[0]}"
for _ in $(seq 250); do grep -qs 'Strike any Key' "$WORK/out" && break; sleep 0.02; done
t send-keys -t "$PANE" x
expect_exit 0
model "$WORK/transcript" --output-redirected --key 1:78 --at transcript flag
if cmp -s "$WORK/transcript" "$WORK/out"; then
    ok "$CASE: the piped output is the transcript, as on Linux"
else
    fail "$CASE: the piped output differs from the transcript:"
    diff "$WORK/transcript" "$WORK/out" | sed 's/^/    /'
fi
end_case

new_case input_pipe
start_pane "(sleep 3; printf x) | $(wine_line flag.exe)"
expect_console "the panel waits for the pipe's byte" "$ROOT/panel"
[[ -e $WORK/rc ]] && fail "$CASE: ended before the pipe's byte"
expect_exit 0
model "$WORK/end" --input-redirected --key 1:78 flag
expect_console "the pipe's byte ends it and the screen is cleared" "$WORK/end"
end_case

# Input from /dev/null: the key wait ends the program at once, the panel left on the
# screen as it stood at the wait.
new_case input_dev_null
start_pane "$(wine_line flag.exe) </dev/null"
expect_exit 0
expect_console "the panel stays when the input has run out" "$ROOT/panel"
end_case

new_case keys
start_pane "$(wine_line key_probe.exe "$WORK/keys" 30)"
wait_file "$WORK/keys.ready" 10 || fail "$CASE: key_probe did not start"
# What to send, then the key it must give. (Wine's console knows no Home, End, Insert
# or Delete in tmux's forms: they come as keys it does not know, one each.)
table=(
    F1 "00 3b" F2 "00 3c" F5 "00 3f" F10 "00 44" F11 "00 85" F12 "00 86"
    Up "00 48" Down "00 50" Left "00 4b" Right "00 4d" PPage "00 49" NPage "00 51"
    Escape "1b" Enter "0d" Tab "09" a "61" Z "5a"
)
want=()
send_key_table "${table[@]}"
t send-keys -t "$PANE" F1 Up x
want+=("00 3b" "00 48" "78")
t send-keys -t "$PANE" q
want+=("71")
expect_exit 0
expect_keys
end_case

e2e_done
