#!/usr/bin/env bash
# The terminal's bell as the tone output, end to end in a terminal of its own (a pty):
# one BEL at the start of each burst of tones and never two in half a second, none with
# FLAG_KVT_SOUND=none, the bell by default in a remote session and where the default
# device does not open, and a line on standard error only for a device that the
# variable named.
set -u

here=$(cd "$(dirname "$0")" && pwd)
bin=${KEL_BIN_DIR:-$here/../../build/bin}
probe=$bin/tone_probe
pty=$here/speaker_pty.py
for program in tone_probe kvt; do
    [[ -x $bin/$program ]] || { echo "FAIL: $program not built ($bin/$program)"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$here/checks.sh"
unset FLAG_KVT_SOUND SSH_CONNECTION SSH_TTY

# A default device that records (ALSA's file device) and one that does not exist.
cat >"$work/alsa.conf" <<EOF2
pcm.!default {
    type file
    slave.pcm { type null }
    file "$work/default.raw"
    format "raw"
}
EOF2
printf 'pcm.!default { type hw card 97 }\n' >"$work/nodefault.conf"
mkdir "$work/site"

# Bursts: a short tone (a burst, one BEL); 0.26 s of silence, then a tone (a burst, but
# too soon after the last BEL); 0.1 s later another (no burst); 0.6 s later a tone with
# a pause above hearing in it (a burst, one BEL).
bursts=(500/10 wait:260 600/10 wait:100 700/10 wait:600 400/20 30000/99 400/20)
FLAG_KVT_SOUND=bell python3 "$pty" "$work/bursts.err" "$probe" "${bursts[@]}" >"$work/bursts.out"
# Each BEL next to the line of the tone that starts its burst (the probe prints the line
# as it queues the tone, the bell rings as it starts).
order=$(awk '$1 == "BEL" { printf "B " } $1 == "line" && $2 == "tone" { printf "%d ", $5 }' "$work/bursts.out")
if grep -qx 'bells 2' "$work/bursts.out" && grep -qx 'exit 0' "$work/bursts.out" &&
    [[ ! -s $work/bursts.err ]] && [[ $order =~ ^(B )?500\ (B )?600\ 700\ (B 400 |400 B )30594\ 400\ $ ]]; then
    ok "bell_bursts: two BELs for three bursts, each at its burst's first tone: $order"
else
    fail "bell_bursts: got $order:"$'\n'"$(cat "$work/bursts.out" "$work/bursts.err")"
fi

# kvt's missing-name panel (the chime, then the end) in the terminal, by each choice.
kvt_case() {  # NAME BELLS RECORDED(yes/no) ALSA-CONF ENV...
    local name=$1 bells=$2 recorded=$3 conf=$4
    shift 4
    rm -f "$work/default.raw"
    (cd "$work/site" && env ALSA_CONFIG_PATH="$conf" "$@" python3 "$pty" "$work/$name.err" "$bin/kvt") >"$work/$name.out"
    local problems=()
    grep -qx "bells $bells" "$work/$name.out" || problems+=("$(grep '^bells' "$work/$name.out"), want $bells")
    grep -q 'DESTINATION FILE NAME OMITTED!!' "$work/$name.out" || problems+=("no panel")
    grep -qx 'exit 0' "$work/$name.out" || problems+=("$(grep '^exit' "$work/$name.out")")
    [[ $(cat "$work/$name.err") == "kvt: destination file name omitted" ]] ||
        problems+=("standard error: $(cat "$work/$name.err")")
    if [[ $recorded == yes ]]; then
        [[ -s $work/default.raw ]] || problems+=("nothing played on the default device")
    else
        [[ ! -s $work/default.raw ]] || problems+=("the default device played")
    fi
    if ((${#problems[@]} == 0)); then
        ok "bell_$name: $bells BEL, the panel, exit 0, only the panel's line on standard error"
    else
        fail "bell_$name: ${problems[*]}"
    fi
}
kvt_case named 1 no "$work/alsa.conf" FLAG_KVT_SOUND=bell
kvt_case none 0 no "$work/alsa.conf" FLAG_KVT_SOUND=none
kvt_case local_default 0 yes "$work/alsa.conf"
kvt_case ssh_connection 1 no "$work/alsa.conf" "SSH_CONNECTION=192.0.2.1 50000 192.0.2.2 22"
kvt_case ssh_tty 1 no "$work/alsa.conf" SSH_TTY=/dev/pts/9
kvt_case ssh_named_device 0 yes "$work/alsa.conf" "SSH_CONNECTION=192.0.2.1 50000 192.0.2.2 22" FLAG_KVT_SOUND=default
kvt_case missing_default 1 no "$work/nodefault.conf"

# No terminal: a missing default says nothing at a normal end; the bell or a device that
# the variable named says why there is no sound, in one line.
no_terminal() {  # NAME WANTED-STDERR-PATTERN ENV...
    local name=$1 want=$2
    shift 2
    env ALSA_CONFIG_PATH="$work/nodefault.conf" "$@" "$probe" 500/33 >"$work/$name.out" 2>"$work/$name.err"
    local rc=$?
    if [[ $rc -eq 0 && $(cat "$work/$name.err") =~ ^$want$ ]] && ! grep -q $'\a' "$work/$name.out"; then
        ok "no_terminal_$name: exit 0, standard error: $(cat "$work/$name.err")"
    else
        fail "no_terminal_$name: exit $rc, standard error: $(cat "$work/$name.err")"
    fi
}
no_terminal missing_default ""
no_terminal remote "" SSH_TTY=/dev/pts/9
no_terminal bell "tone_probe: no sound: the terminal bell did not open: standard output is not a terminal" FLAG_KVT_SOUND=bell
no_terminal named_default "tone_probe: no sound: the ALSA device 'default' did not open: .+" FLAG_KVT_SOUND=default

e2e_done
