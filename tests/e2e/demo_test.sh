#!/usr/bin/env bash
# The README in the order printed, on a build folder of its own: scripts/demo configures
# and builds it and walks the road, ending with what the road wrote (each file with its
# size as it is on the disk, the transfer file's summary header), the message file left
# as it was, as the READMEs say; then the README's install line installs from that very
# build, and its uninstalling leaves nothing.
set -u

source=${KEL_SOURCE_DIR:?KEL_SOURCE_DIR must name the source folder}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/checks.sh"
source "$(dirname "$0")/readme_lib.sh"
build=$work/build
export FLAG_KVT_SOUND=none

# The output is a file: the demo's narration in plain text, the programs' screens as
# their transcripts, no pause.
"$source/scripts/demo" "$build" </dev/null >"$work/demo.out" 2>"$work/demo.err"
rc=$?
if [[ $rc -ne 0 ]]; then
    fail "scripts/demo exits $rc: $(tail -5 "$work/demo.err")"
else
    ok "scripts/demo: exit 0"
fi

# The summary: the last lines, after the last program's output.
site=$build/demo
tail -n 5 "$work/demo.out" >"$work/summary"
{
    printf 'What the road wrote in %s:\n' "$site"
    for file in 'EXCHANGE/M42.M$' 'TRAFFIC/&KE42' 'received/&KE42.R'; do
        printf '  %-16s %5d bytes\n' "$file" "$(wc -c <"$site/$file" 2>/dev/null || echo 0)"
    done
    printf '  its summary header: ATS KE42 TFC (1 ZZ, 1 PP)\n'
} >"$work/summary.want"
# Each file's line goes on with what it is.
sed -E 's/^(  [^ ]+ +[0-9]+ bytes)  .+$/\1/' "$work/summary" >"$work/summary.got"
if cmp -s "$work/summary.want" "$work/summary.got"; then
    ok "the demo ends with the files of the road, their sizes and the header"
else
    fail "the demo ends (want, got):"$'\n'"$(diff "$work/summary.want" "$work/summary.got")"
fi
# flag copies the message file and leaves it as it was, and the READMEs say so.
cmp -s "$site/EXCHANGE/M42.M\$" <("$build/bin/kelmor-send" --from "$source/examples/messages/42.txt" \
    --exchange "$work" 42 >/dev/null && cat "$work/M42.M\$") &&
    ok "the message file stays as it was" || fail "the message file did not stay as it was"
for readme in README.md doc/README-windows.txt; do
    said=$(grep -n -i -E 'moves (one|the) message file|out of the exchange directory' "$source/$readme")
    [[ -z $said ]] && ok "$readme: flag copies the message file" ||
        fail "$readme says flag takes the message file away: $said"
done
[[ -f $site/received/'&KE42.R' ]] && cmp -s <(head -n 1 "$site/received/&KE42.R") \
    <(printf 'ATS KE42 TFC (1 ZZ, 1 PP)\r\n') && ok "the receiver took the transfer file" ||
    fail "no transfer file with its header in $site/received"

# The README's install line, as printed but for sudo and with a scratch prefix.
prefix=$work/prefix
install=$(readme_install "$source" "$build" "$prefix" 2>"$work/why") || fail "$(cat "$work/why")"
if (cd "$work" && bash -c "$install") >"$work/install.log" 2>&1; then
    ok "the README's install line after the demo: $install"
else
    fail "the README's install line after the demo fails: $(grep -m 3 -i error "$work/install.log")"
fi
for program in bin/flag bin/kvt libexec/flag-kvt/trendal libexec/flag-kvt/flag-kvt-complete; do
    [[ -x $prefix/$program ]] || fail "$program not installed"
done

# And its uninstalling (install_test checks it too, on the test build).
if uninstall=$(readme_uninstall "$source" "$build" 2>"$work/why"); then
    bash -c "$uninstall" || fail "the README's uninstalling failed"
    [[ -e $prefix ]] && fail "left after uninstalling: $(find "$prefix" | head -5 | tr '\n' ' ')" ||
        ok "uninstalled: nothing left"
else
    fail "$(cat "$work/why")"
fi

e2e_done
