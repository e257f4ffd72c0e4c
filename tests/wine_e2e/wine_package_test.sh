#!/usr/bin/env bash
# The Windows package: `cpack -G ZIP` gives flag-kvt-<version>-win64.zip with both
# programs, the README (CR LF line ends), the refiler's stand-in in tools and the
# sample site; unpacked anywhere but on drive C (Wine's drive Z, the Linux tree), the
# README's walk-through, run as printed through the Command Prompt (wine cmd /c) from
# the folder of the README, takes the sample message through flag.exe,
# tools\trendal.exe and kvt.exe by the sample FLG.PRM's EXCHANGE and TRAFFIC (the
# site's own, wherever it lies), and leaves the same traffic and transfer files as the Linux programs on a copy of
# examples/. Every command of the README holds, outside its double quotes, nothing that
# the Command Prompt or PowerShell would take as more than a word (PowerShell itself
# does not run under Wine).
source "$(dirname "$0")/wine_lib.sh"
wine_init wine_package
build=${KEL_BUILD_DIR:?the Windows build folder}

new_case package
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
zip=$WORK/flag-kvt-$version-win64.zip
if ! (cd "$build" && cpack -G ZIP -B "$WORK" >"$WORK/cpack.log" 2>&1); then
    fail "$CASE: cpack failed: $(tail -3 "$WORK/cpack.log")"
elif [[ ! -f $zip ]]; then
    fail "$CASE: no $(basename "$zip")"
else
    ok "$CASE: $(basename "$zip")"
    top=flag-kvt-$version-win64
    python3 - "$zip" "$top" >"$WORK/names" <<'PY'
import sys, zipfile
for name in sorted(zipfile.ZipFile(sys.argv[1]).namelist()):
    print(name[len(sys.argv[2]) + 1:])
PY
    printf '%s\n' README.txt flag.exe kvt.exe site/ site/EXCHANGE/ 'site/EXCHANGE/M42.M$' \
        site/FLG.PRM site/TRAFFIC/ tools/ tools/trendal.exe | sort >"$WORK/names.want"
    if cmp -s "$WORK/names.want" "$WORK/names"; then
        ok "$CASE: the programs, the README, the refiler and the sample site"
    else
        fail "$CASE: the package holds (want, got): $(diff "$WORK/names.want" "$WORK/names" | tr '\n' ' ')"
    fi

    unpacked=$(mktemp -d "$WORK/package-XXXXXX")
    python3 -m zipfile -e "$zip" "$unpacked"
    readme=$unpacked/$top/README.txt
    if [[ $(grep -c $'\r$' "$readme") == $(wc -l <"$readme") ]] && ! grep -q '@' "$readme"; then
        ok "$CASE: README.txt with CR LF line ends"
    else
        fail "$CASE: README.txt has lines without CR or a placeholder left"
    fi

    # The walk-through: the README's indented commands, each run as printed.
    tr -d '\r' <"$readme" | grep -E '^  (cd |\.\.\\)' >"$WORK/commands"
    [[ $(wc -l <"$WORK/commands") == 4 ]] && ok "$CASE: the README's four commands" ||
        fail "$CASE: the README's commands: $(tr '\n' '|' <"$WORK/commands")"
    # Outside double quotes: none of the Command Prompt's & | < > ^ % nor PowerShell's
    # & ; $ @ ` ' ( ) { } , #; inside them nothing that either expands ($ % `).
    while IFS= read -r line; do
        outside=$(printf '%s' "$line" | sed 's/"[^"]*"//g')
        inside=$(printf '%s' "$line" | grep -o '"[^"]*"' | tr -d '\n')
        if [[ $outside == *[\&\|\<\>^%\;\$@\`\'\(\)\{\},#]* || $inside == *[\$%\`]* ]]; then
            fail "$CASE: '$line' is not the same command at both prompts"
        else
            ok "$CASE: '$line' is words and double-quoted names only"
        fi
    done <"$WORK/commands"
    # As the Command Prompt takes them, one after the other, in a batch file of its own.
    sed 's/$/\r/' "$WORK/commands" >"$unpacked/$top/walk.bat"
    (cd "$unpacked/$top" && ALSA_CONFIG_PATH=$ROOT/alsa.conf \
        "$WINE_RUN" "$WINE_PREFIX" cmd /c walk.bat </dev/null >"$WORK/walk.out" 2>&1)
    rc=$?
    [[ $rc == 0 ]] && ok "$CASE: the walk-through, exit code 0" ||
        fail "$CASE: the walk-through: exit code $rc"
    if grep -aq -e 'OMITTED' -e 'recognize' -e 'NOT PROPERLY REFILED' "$WORK/walk.out"; then
        fail "$CASE: the walk-through went wrong: $(grep -a -e OMITTED -e recognize -e REFILED "$WORK/walk.out")"
    fi

    cp -r "$KEL_SOURCE_DIR/examples" "$WORK/reference"
    (cd "$WORK/reference" && "$BIN/kelmor-send" --from messages/42.txt 42 >/dev/null &&
        ALSA_CONFIG_PATH=$ROOT/alsa.conf "$BIN/flag" 42 </dev/null >/dev/null 2>&1 &&
        "$BIN/trendal" '&KE42' >/dev/null &&
        ALSA_CONFIG_PATH=$ROOT/alsa.conf "$BIN/kvt" '&KE42' </dev/null >/dev/null 2>&1)
    for file in 'TRAFFIC/&KE42' 'EXCHANGE/&KE42.R'; do
        if cmp -s "$WORK/reference/$file" "$unpacked/$top/site/$file"; then
            ok "$CASE: site\\${file/\//\\} as the Linux programs write it"
        else
            fail "$CASE: the site's ${file/\//\\} differs or is missing"
        fi
    done
    left=$(cd "$unpacked/$top/site" && find . -name '.*' -type f)
    [[ -z $left ]] && ok "$CASE: no temporary file" || fail "$CASE: temporary files left: $left"
    rm -rf "$unpacked"
fi
end_case

e2e_done
