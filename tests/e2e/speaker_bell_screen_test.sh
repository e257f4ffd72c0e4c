#!/usr/bin/env bash
# The terminal's bell on a real terminal (tmux): kvt's Flash alarm with
# FLAG_KVT_SOUND=bell rings the terminal's bell, and the pane is still the screen model
# cell for cell: the BEL changes no cell.
source "$(dirname "$0")/e2e_lib.sh"
e2e_init speaker_bell_screen

new_case kvt_flash_bell
printf '%s\r\n' "DE KE 42" "ZZ 0123" "FLASH TEXT" "" "" "" "" "NNNN" >"$SITE/TFC/&KE42"
model "$WORK/last" --at clearing kvt '&KE42'
start_pane "FLAG_KVT_SOUND=bell $(run_line kvt '&KE42')"
expect_pane "the echo during the last wait" "$WORK/last" 8 --cursor
[[ $(t display-message -p -t "$PANE" '#{window_bell_flag}') == 1 ]] &&
    ok "$CASE: the terminal's bell rang" || fail "$CASE: no bell in the pane's window"
expect_exit 0 10
expect_clean
end_case

e2e_done
