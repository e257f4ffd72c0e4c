#!/usr/bin/env bash
# kvt on a real terminal: the transfer-not-opened panel with the stop report and its
# key wait; one arrow key during an alarm's wait ends that wait and no later one.
source "$(dirname "$0")/e2e_lib.sh"
e2e_init kvt_screen

traffic() {  # LINES...: the traffic file TFC/&KE42, CR LF line ends
    printf '%s\r\n' "$@" >"$SITE/TFC/&KE42"
}

new_case transfer_not_opened
traffic "DE KE 42" "RR 0123" "ROUTINE TEXT" "" "" "" "" "NNNN"
cp "$SITE/TFC/&KE42" "$WORK/traffic.before"
rmdir "$SITE/EXCH"  # the transfer file cannot be opened for writing
model "$WORK/end" --key 5:78 kvt '&KE42'
start_pane "$(run_line kvt '&KE42')"
if wait_text 'Hit any key to return to system' 5; then
    expect_pane "the panel, the stop report and its key wait" "$WORK/end" 2
    rows=$(t capture-pane -p -t "$PANE")
    [[ $(sed -n 16p <<<"$rows") == "STOP in line No line number in module KVT      at address "*:* ]] &&
        ok "$CASE: the stop report on row 16" || fail "$CASE: row 16 is '$(sed -n 16p <<<"$rows")'"
    [[ $(sed -n 18p <<<"$rows") == "Hit any key to return to system" ]] &&
        ok "$CASE: the key wait on row 18" || fail "$CASE: row 18 is '$(sed -n 18p <<<"$rows")'"
    sleep 0.5
    [[ -e $WORK/rc ]] && fail "$CASE: ended without a key"
    t send-keys -t "$PANE" Down
else
    fail "$CASE: no key wait of the stop report"
fi
expect_exit 0
expect_pane "the screen as the model left it after the key" "$WORK/end" 2 --cursor
cmp -s "$WORK/traffic.before" "$SITE/TFC/&KE42" && ok "$CASE: the traffic file unchanged" ||
    fail "$CASE: the traffic file changed"
listing=$(cd "$SITE" && find . | sort | tr '\n' ' ')
[[ $listing == ". ./FLG.PRM ./TFC ./TFC/&KE42 " ]] && ok "$CASE: no other file" ||
    fail "$CASE: files left: $listing"
expect_clean
end_case

# With one Priority message kvt waits one second, sounds the alarm (three cycles of
# about 0.55 s), waits one second inside the alarm and one more after it, then echoes
# the traffic and waits three seconds. An arrow key pressed in the alarm's own wait ends
# that wait only: the header follows a second later, and the last wait runs in full.
new_case arrow_in_alarm_wait
traffic "DE KE 42" "PP 0123" "PRIORITY TEXT" "" "" "" "" "NNNN"
start_pane "$(run_line kvt '&KE42')"
if wait_text 'FILE CONTAINS PRIORITY' 5; then
    banner=$(now_ms)
    sleep 1.85  # the tones are over; the alarm's own wait has begun
    key=$(now_ms)
    t send-keys -t "$PANE" Up
    wait_text 'ATS KE42 TFC' 5
    header=$(now_ms)
    wait_end 10
    end=$(now_ms)
    gap=$((header - key))
    if ((gap >= 700 && gap <= 1400)); then
        ok "$CASE: the header $gap ms after the key (one more wait of a second)"
    else
        fail "$CASE: the header $gap ms after the key, want about 1000 ($((header - banner)) ms after the banner)"
    fi
    last=$((end - header))
    if ((last >= 2600)); then
        ok "$CASE: the last wait ran in full ($last ms)"
    else
        fail "$CASE: the last wait lasted $last ms, want 3000: the key counted more than once"
    fi
else
    fail "$CASE: no Priority banner"
fi
[[ $RC == 0 ]] && ok "$CASE: exit code 0" || fail "$CASE: exit code $RC"
expect_clean
end_case

new_case echo_screen
traffic "DE KE 42" "PP 0123" "PRIORITY TEXT" "" "" "" "" "NNNN"
model "$WORK/last" --at clearing kvt '&KE42'
start_pane "$(run_line kvt '&KE42')"
wait_text 'ATS KE42 TFC' 10
expect_pane "the echo with its banner during the last wait" "$WORK/last" 2 --cursor
t send-keys -t "$PANE" x
expect_exit 0 2
cmp -s <(printf 'ATS KE42 TFC (1 PP)\r\n\r\n'; cat "$SITE/TFC/&KE42") "$SITE/EXCH/&KE42.R" &&
    ok "$CASE: the transfer file" || fail "$CASE: the transfer file is wrong"
expect_clean
end_case

e2e_done
