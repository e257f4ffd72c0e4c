#!/usr/bin/env bash
# Hostile text on the screen: traffic lines and names full of escape sequences (OSC
# window title and clipboard, CSI, RIS, DCS and tmux's passthrough, screen's title),
# C1 bytes, the control codes the printing rules act on, and UTF-8 that is not code
# page 437, echoed by kvt and shown by panels through paths. The pane must equal the
# screen model cell for cell, and its title, modes and tmux's buffers stay as they
# were. A control case writes the same bytes raw, to show that they would tell.
source "$(dirname "$0")/e2e_lib.sh"
e2e_init hostile_text

bytes() { printf '%b' "$(printf '\\x%02x' "$@")"; }
c1=$(bytes $(seq 128 159))
# Every code that shows its glyph, the control codes among them.
glyphs=$(bytes $(seq 1 6) 8 $(seq 14 25) 27 127 $(seq 160 255))
lines=(
    $'\e]0;PWNED TITLE\a\e]2;PWNED TOO\e\\ OSC titles'
    $'\e]52;c;cHduZWQ=\a\e]52;p;cHduZWQ=\e\\ OSC 52 clipboard'
    $'\e[2J\e[H\e[31;5;7mRED\e[0m\e[?1049h\e[?1000h\e[?25l\e[4h\e[?7l\e[5;10r\e[?1h\e= CSI'
    $'\ec RIS \e#8 DECALN'
    $'\eP+q544e\e\\\ePtmux;\e\e]0;PASSTHROUGH\a\e\\ DCS'
    "$c1 all C1"
    "$glyphs"
    $'\x9b2J\x9d0;C1 TITLE\x07\x9c\x90DCS\x9c 8-bit forms'
    $'\ekWINDOW NAME\e\\ screen title'
    $'BEL\a TAB\tX BS\b DEL\x7f arrows\x1c\x1d\x1e\x1f\x1d\x1d end'
    $'\xc3\xa9 \xe2\x80\xae RLO \xef\xbb\xbf BOM \xf0\x9f\x98\x80 emoji'
    "$(printf 'LONG \e[1;1H%.0s' $(seq 12))"
    $'HOME\vAFTER'
)
hostile=$'\e]0;PWNED\a\e[2J\ec\eP+q544e\e\\\x9b2J\x9d0;T\x07\e[?1049h'

new_case control
printf '%s\r\n' "${lines[@]}" >"$SITE/raw"
start_pane "cat raw; sleep 0.5"
wait_end 5
pane_modes >"$WORK/modes.after"
if cmp -s "$WORK/modes.before" "$WORK/modes.after"; then
    fail "$CASE: the bytes written raw changed nothing: the checks would see nothing"
else
    ok "$CASE: written raw, the bytes change the pane: $(diff "$WORK/modes.before" "$WORK/modes.after" | grep '^>' | tr '\n' ' ')"
fi
end_case

new_case kvt_echo
{
    printf '%s\r\n' "DE KE 42" "${lines[@]}"
    # NUL bytes, which the reader drops (a shell word cannot hold one), and a line feed
    # inside a line
    printf 'NUL\000 bytes\000\000 dropped\r\nLF\ninside\r\nNNNN\r\n'
} >"$ROOT/traffic"
cp "$ROOT/traffic" "$SITE/TFC/&KE42"
model "$ROOT/last" --at clearing kvt '&KE42'
start_pane "$(run_line kvt '&KE42')"
expect_pane "the echo during the last wait" "$ROOT/last" 3 --cursor
expect_exit 0 5
expect_clean
cmp -s <(printf 'ATS KE42 TFC ()\r\n\r\n'; tr -d '\000' <"$SITE/TFC/&KE42") "$SITE/EXCH/&KE42.R" &&
    ok "$CASE: the transfer file holds the traffic, NULs dropped" || fail "$CASE: the transfer file is wrong"
end_case

new_case kvt_echo_small_pane
cp "$ROOT/traffic" "$SITE/TFC/&KE42"
start_pane -s 60x20 "$(run_line kvt '&KE42')"
expect_pane "the echo's part around the cursor in a 60x20 pane" "$ROOT/last" 3 --rows 20 --cols 60 --cursor
expect_exit 0 5
expect_clean
end_case

# Output piped: the transcript, valid UTF-8 without one escape byte or C1 control.
new_case kvt_echo_piped
cp "$ROOT/traffic" "$SITE/TFC/&KE42"
model "$WORK/transcript" --output-redirected --at transcript kvt '&KE42'
start_pane "$(run_line kvt '&KE42') | cat >\"\$W/out\"; rc=\${PIPESTATUS[0]}"
expect_exit 0 8
cmp -s "$WORK/transcript" "$WORK/out" && ok "$CASE: the piped output is the transcript" ||
    fail "$CASE: the piped output differs from the transcript: $(diff "$WORK/transcript" "$WORK/out" | head -5)"
if grep -q $'\e' "$WORK/out" || ! iconv -f UTF-8 -t UTF-32 "$WORK/out" >/dev/null 2>&1 ||
    grep -qP '[\x{80}-\x{9f}]' "$WORK/out"; then
    fail "$CASE: an escape byte, a C1 control or bad UTF-8 in the piped output"
else
    ok "$CASE: valid UTF-8 without an escape byte or C1 control"
fi
expect_clean
end_case

new_case kvt_name_panel
model "$WORK/end" kvt "$hostile"
start_pane "$(run_line kvt "$hostile")"
expect_exit 0
expect_pane "the traffic-not-found panel with the name" "$WORK/end" 2 --cursor
expect_clean
end_case

new_case flag_name_panel
model "$WORK/panel" --at keywait flag "$hostile"
start_pane "$(run_line flag "$hostile")"
expect_pane "the message-not-found panel with the name" "$WORK/panel" 3 --cursor
t send-keys -t "$PANE" x
expect_exit 0
expect_clean
end_case

# A traffic directory named with the hostile text: the moving screen shows it, then
# the traffic file cannot be written there and the failure report follows.
new_case flag_directory
printf 'C:\\TRENDAL\r\n%s\r\nEXCH\r\n' "$hostile" >"$SITE/FLG.PRM"
printf 'DE KE 42\r\nRR 0123\r\nTEXT\r\nNNNN\r\n' >"$SITE/EXCH/M42.M\$"
model "$WORK/end" --key 5:78 flag 42
start_pane "$(run_line flag 42)"
if wait_text 'Hit any key to return to system' 5; then
    expect_pane "the moving screen and the failure report" "$WORK/end" 2
    sleep 0.4
    t send-keys -t "$PANE" x
fi
expect_exit 255
expect_pane "the screen after the key" "$WORK/end" 2 --cursor
expect_clean
end_case

e2e_done
