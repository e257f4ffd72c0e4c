#!/usr/bin/env bash
# A real full disk: a tmpfs of 256 KiB stands for the traffic directory of flag and the
# exchange directory of kvt. A small message still moves; a message of about a megabyte
# ends in the failure report "Disk full" with exit code 255, and leaves no traffic file
# and no temporary file, and an empty traffic file from before as it was. kvt copying a
# big traffic file into the full exchange directory ends alike and leaves an earlier
# transfer file as it was. Needs root for the mount; skipped otherwise.
set -u

bin=${KEL_BIN_DIR:-$(cd "$(dirname "$0")/../../build/bin" && pwd)}
if [[ ! -x $bin/flag || ! -x $bin/kvt ]]; then
    echo "FAIL: flag and kvt not built in $bin"
    exit 1
fi
if [[ $(id -u) -ne 0 ]]; then
    echo "SKIP: mounting the small filesystem needs root"
    exit 0
fi

work=$(mktemp -d)
tiny=$work/tiny
mkdir -p "$tiny" "$work/big" "$work/flagrun" "$work/kvtrun"
if ! mount -t tmpfs -o size=256k,mode=0755 tmpfs "$tiny" 2>"$work/mount.err"; then
    echo "SKIP: cannot mount a tmpfs here: $(cat "$work/mount.err")"
    rm -rf "$work"
    exit 0
fi
trap 'umount "$tiny"; rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Only the temporary files of an unfinished write start with a dot.
noTemporaryFiles() {  # $1: directory, $2: what ran
    local left
    left=$(find "$1" -name '.*' -type f)
    [[ -z $left ]] || fail "$2 left temporary files: $left"
}

{
    printf 'DE STATION\r\n'
    for ((i = 0; i < 20000; ++i)); do printf 'TEXT LINE %05d OF A MESSAGE TOO BIG FOR THE DISK\r\n' "$i"; done
    printf 'NNNN\r\n'
} >"$work/big/M42.M\$"
cp "$work/big/M42.M\$" "$work/message.copy"
printf 'DE STATION\r\nSHORT TEXT\r\nNNNN\r\n' >"$work/big/M7.M\$"
printf 'C:\\TRENDAL\r\n%s\r\n%s\r\n' "$tiny" "$work/big" >"$work/flagrun/FLG.PRM"

# flag: a small message fits.
(cd "$work/flagrun" && timeout 60 "$bin/flag" 7 </dev/null >"$work/small.out" 2>&1)
code=$?
[[ $code -eq 0 ]] || fail "flag 7 on the small disk: exit code $code: $(cat "$work/small.out")"
[[ -s $tiny/\&KE7 ]] || fail "flag 7: no traffic file &KE7"
rm -f "$tiny/&KE7"

# flag: the big one does not, with and without an empty traffic file before it.
for before in none empty; do
    rm -f "$tiny/&KE42"
    [[ $before == empty ]] && : >"$tiny/&KE42"
    (cd "$work/flagrun" && timeout 60 "$bin/flag" 42 </dev/null >"$work/flag.out" 2>&1)
    code=$?
    [[ $code -eq 255 ]] || fail "flag 42 ($before before): exit code $code, expected 255"
    grep -q 'Disk full in line No line number in module FLAG     at address [0-9A-F]\{4\}:[0-9A-F]\{4\}' "$work/flag.out" ||
        fail "flag 42 ($before before): no \"Disk full\" report: $(tail -c 400 "$work/flag.out")"
    if [[ $before == none ]]; then
        [[ ! -e $tiny/\&KE42 ]] || fail "flag 42: a partial traffic file was left"
    else
        [[ -f $tiny/\&KE42 && ! -s $tiny/\&KE42 ]] || fail "flag 42: the empty traffic file did not stay as it was"
    fi
    noTemporaryFiles "$tiny" "flag 42 ($before before)"
    cmp -s "$work/big/M42.M\$" "$work/message.copy" || fail "flag 42: the message file changed"
done
rm -f "$tiny/&KE42"

# kvt: a big traffic file into the full exchange directory.
mkdir -p "$work/tfc"
tail -n +1 "$work/message.copy" >"$work/tfc/&KE42"
printf 'EARLIER TRANSFER\r\n' >"$tiny/&KE42.R"
printf 'C:\\TRENDAL\r\n%s\r\n%s\r\n' "$work/tfc" "$tiny" >"$work/kvtrun/FLG.PRM"
(cd "$work/kvtrun" && timeout 60 "$bin/kvt" '&KE42' </dev/null >"$work/kvt.out" 2>&1)
code=$?
[[ $code -eq 255 ]] || fail "kvt &KE42: exit code $code, expected 255"
grep -q 'Disk full in line No line number in module KVT      at address [0-9A-F]\{4\}:[0-9A-F]\{4\}' "$work/kvt.out" ||
    fail "kvt &KE42: no \"Disk full\" report: $(tail -c 400 "$work/kvt.out")"
[[ $(cat "$tiny/&KE42.R") == $'EARLIER TRANSFER\r' ]] || fail "kvt &KE42: the earlier transfer file did not stay as it was"
noTemporaryFiles "$tiny" "kvt &KE42"
cmp -s "$work/tfc/&KE42" "$work/message.copy" || fail "kvt &KE42: the traffic file changed"

if ((failures > 0)); then
    echo "$failures failures"
    exit 1
fi
echo "PASS: Disk full on a 256 KiB filesystem: nothing partial, nothing lost"
