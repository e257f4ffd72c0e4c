#!/usr/bin/env bash
# Keys through the real terminal host in tmux: each function, cursor and editing key
# that tmux sends is exactly one key, code 0 and the PC scan code; so are the other
# terminals' forms of them, and a sequence no table knows; Esc, Enter, Ctrl-S and
# Ctrl-Q are plain characters; keys sent in one write stay apart; the terminal is as
# it was afterwards.
source "$(dirname "$0")/e2e_lib.sh"
e2e_init keys

new_case keys
start_pane "$(run_line key_probe "$WORK/keys" 30)"
wait_file "$WORK/keys.ready" || fail "$CASE: key_probe did not start"

# What to send (a tmux key name, or hex bytes after "hex:"), then the key it must give.
table=(
    F1 "00 3b" F2 "00 3c" F3 "00 3d" F4 "00 3e" F5 "00 3f" F6 "00 40"
    F7 "00 41" F8 "00 42" F9 "00 43" F10 "00 44" F11 "00 85" F12 "00 86"
    Up "00 48" Down "00 50" Left "00 4b" Right "00 4d"
    Home "00 47" End "00 4f" PPage "00 49" NPage "00 51" IC "00 52" DC "00 53"
    Escape "1b" Enter "0d" C-s "13" C-q "11" Tab "09"
    "hex:1b 4f 41" "00 48"           # Up, application form
    "hex:1b 4f 48" "00 47"           # Home, application form
    "hex:1b 5b 5b 41" "00 3b"        # F1, Linux console
    "hex:1b 5b 31 31 7e" "00 3b"     # F1, rxvt and VT220
    "hex:1b 5b 31 7e" "00 47"        # Home, VT220
    "hex:1b 5b 34 7e" "00 4f"        # End, VT220
    "hex:1b 5b 39 39 7e" "00 00"     # no terminal's key
)
want=()
send_key_table "${table[@]}"
# Three keys in one write.
t send-keys -t "$PANE" F1 Up x
want+=("00 3b" "00 48" "78")
t send-keys -t "$PANE" q
want+=("71")
expect_exit 0
expect_keys
end_case

e2e_done
