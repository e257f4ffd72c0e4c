#!/bin/bash
# Runs inside a tmux pane for an end-to-end test: waits for the test's go, notes the
# terminal's modes, runs the command line in WORK/cmd from WORK/site (`run` notes the
# program's pid in WORK/pid), notes the modes again and whatever bytes were left
# unread on the terminal, then keeps the pane open. The exit code lands in WORK/rc.
W=$1
cd "$W/site" || exit 1
# A handler, not an ignore: the programs get the default actions of these signals.
trap 'true' INT QUIT
while [[ ! -e $W/go ]]; do sleep 0.02; done
stty -a >"$W/stty.before"
saved=$(stty -g)
run() { sh -c 'echo $$ >"$0"; exec "$@"' "$W/pid" "$@"; }
rc=
source "$W/cmd"
status=$?
[[ -n $rc ]] || rc=$status
stty -a >"$W/stty.after"
stty -icanon -echo min 0 time 2
head -c 256 | od -An -tx1 >"$W/leftover"
stty "$saved"
echo "$rc" >"$W/rc.tmp" && mv "$W/rc.tmp" "$W/rc"
exec sleep 600
