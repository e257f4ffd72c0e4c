#!/usr/bin/env bash
# The Windows package: `cpack -G ZIP` gives flag-kvt-<version>-win64.zip with both
# programs, the README (CR LF line ends) and the sample site; unpacked on Wine's drive
# C and started from the site folder, flag.exe moves the sample message through the
# sample FLG.PRM's C:EXCHANGE and C:TRAFFIC (drive C's current directory, the site) and
# writes the same traffic file as the Linux flag on a copy of examples/.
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
        site/FLG.PRM site/TRAFFIC/ site/messages/ site/messages/42.txt | sort >"$WORK/names.want"
    if cmp -s "$WORK/names.want" "$WORK/names"; then
        ok "$CASE: the programs, the README and the sample site"
    else
        fail "$CASE: the package holds (want, got): $(diff "$WORK/names.want" "$WORK/names" | tr '\n' ' ')"
    fi

    drive=$WINE_PREFIX/drive_c
    unpacked=$(mktemp -d "$drive/kel-package-XXXXXX")
    python3 -m zipfile -e "$zip" "$unpacked"
    readme=$unpacked/$top/README.txt
    if [[ $(grep -c $'\r$' "$readme") == $(wc -l <"$readme") ]] && ! grep -q '@' "$readme"; then
        ok "$CASE: README.txt with CR LF line ends"
    else
        fail "$CASE: README.txt has lines without CR or a placeholder left"
    fi

    cp -r "$KEL_SOURCE_DIR/examples" "$WORK/reference"
    (cd "$WORK/reference" && "$BIN/kelmor-send" --from messages/42.txt 42 >/dev/null &&
        ALSA_CONFIG_PATH=$ROOT/alsa.conf "$BIN/flag" 42 </dev/null >/dev/null 2>&1)
    (cd "$unpacked/$top/site" && ALSA_CONFIG_PATH=$ROOT/alsa.conf \
        "$WINE_RUN" "$WINE_PREFIX" ../flag.exe 42 </dev/null >"$WORK/flag.out" 2>&1)
    rc=$?
    [[ $rc == 0 ]] && ok "$CASE: flag.exe 42 in the site, exit code 0" || fail "$CASE: flag.exe 42: exit code $rc"
    if cmp -s "$WORK/reference/TRAFFIC/&KE42" "$unpacked/$top/site/TRAFFIC/&KE42"; then
        ok "$CASE: C:TRAFFIC\\&KE42 as the Linux flag writes it"
    else
        fail "$CASE: the site's TRAFFIC\\&KE42 differs or is missing"
    fi
    rm -rf "$unpacked"
fi
end_case

e2e_done
