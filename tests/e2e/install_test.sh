#!/usr/bin/env bash
# Installation, end to end: `cmake --install` of the build folder into a scratch prefix
# (the programs in bin, the stand-ins outside PATH in libexec/flag-kvt, their manual
# pages as man reads them, the sample installation), then the Debian package that cpack
# builds from it (its control fields and contents, and the packaged programs running).
# Nothing is installed on the machine.
set -u

bin=${KEL_BIN_DIR:?KEL_BIN_DIR must name the bin folder of the build}
source=${KEL_SOURCE_DIR:?KEL_SOURCE_DIR must name the source folder}
build=$(cd "$bin/.." && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

programs=(flag kvt)
standins=(kelmor-send trendal kvt-receive)
standinDir=libexec/flag-kvt
# Where an installed program or stand-in is, under the prefix.
placeOf() {
    case $1 in
        flag | kvt) echo bin ;;
        *) echo "$standinDir" ;;
    esac
}
export MANPAGER=cat PAGER=cat MANWIDTH=80 LC_ALL=C.UTF-8

# ranClean DIR PROGRAM: the program, run without an argument in an empty directory with
# its output to a file, shows its missing-argument panel (flag's waits for a key, which
# the closed input gives) and ends with 0.
ranClean() {
    local dir=$1 program=$2 run=$work/run.$RANDOM
    mkdir "$run"
    local out rc
    out=$(cd "$run" && "$dir/$program" </dev/null 2>&1)
    rc=$?
    rm -rf "$run"
    case $program in
        flag) [[ $rc -eq 0 && $out == *"FLG.PRM NOT FOUND"* ]] ;;
        kvt) [[ $rc -eq 0 && $out == *"DESTINATION FILE NAME OMITTED!!"* ]] ;;
        *) "$dir/$program" --help >/dev/null 2>&1 ;;
    esac
}

# --- cmake --install -------------------------------------------------------------------
prefix=$work/prefix
if ! cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
    cat "$work/install.log"
    fail "cmake --install failed"
fi

for program in "${programs[@]}" "${standins[@]}"; do
    place=$(placeOf "$program")
    if [[ ! -x $prefix/$place/$program ]]; then
        fail "$place/$program not installed"
    elif ! ranClean "$prefix/$place" "$program"; then
        fail "the installed $program does not run"
    fi

    page=$prefix/share/man/man1/$program.1.gz
    if [[ ! -f $page ]]; then
        fail "share/man/man1/$program.1.gz not installed"
        continue
    fi
    # man reads it without a warning, and its NAME line names the program.
    text=$(man --warnings -l "$page" 2>"$work/man.err")
    if [[ -s $work/man.err ]]; then
        fail "man -l $program.1.gz warns: $(cat "$work/man.err")"
    fi
    if ! grep -qE "^ +$program +- " <<<"$text"; then
        fail "man -l $program.1.gz shows no NAME line for $program"
    fi
done
# The stand-ins are not on PATH, so that they never shadow a site's real programs; their
# manual pages say where they are.
for program in "${standins[@]}"; do
    [[ -e $prefix/bin/$program ]] && fail "bin/$program installed on PATH"
    text=$(man -l "$prefix/share/man/man1/$program.1.gz" 2>/dev/null)
    grep -qF "/usr/$standinDir/$program" <<<"$text" || fail "$program(1) does not say where $program is"
done
for program in "${programs[@]}"; do
    text=$(man -l "$prefix/share/man/man1/$program.1.gz" 2>/dev/null)
    for section in SYNOPSIS ARGUMENT FLG.PRM "FILE NAMES ON THE HOST" FILES PANELS "EXIT STATUS"; do
        grep -q "^$section\$" <<<"$text" || fail "$program(1) has no section $section"
    done
done

sample=$prefix/share/flag-kvt
cmp -s "$source/examples/FLG.PRM" "$sample/FLG.PRM" || fail "share/flag-kvt/FLG.PRM is not the sample"
cmp -s "$source/examples/messages/42.txt" "$sample/messages/42.txt" ||
    fail "share/flag-kvt/messages/42.txt is not the sample message"
for dir in TRAFFIC EXCHANGE; do
    [[ -d $sample/$dir ]] || fail "share/flag-kvt/$dir missing"
done

# --- cpack -G DEB ----------------------------------------------------------------------
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    fail "cpack -G DEB failed"
fi
debs=("$work"/pkg/*.deb)
if [[ ${#debs[@]} -ne 1 || ! -f ${debs[0]} ]]; then
    fail "cpack made no single .deb: ${debs[*]}"
else
    deb=${debs[0]}
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
    [[ $(dpkg-deb -f "$deb" Package) == flag-kvt ]] || fail "package name: $(dpkg-deb -f "$deb" Package)"
    [[ -n $version && $(dpkg-deb -f "$deb" Version) == "$version" ]] ||
        fail "package version $(dpkg-deb -f "$deb" Version), project $version"
    [[ -n $(dpkg-deb -f "$deb" Maintainer) ]] || fail "no Maintainer"
    [[ -n $(dpkg-deb -f "$deb" Description) ]] || fail "no Description"
    depends=$(dpkg-deb -f "$deb" Depends)
    for need in libasound2 libc6; do
        [[ $depends =~ (^|[ ,])$need([ ,]|$) ]] || fail "Depends lacks $need: $depends"
    done

    dpkg-deb -c "$deb" | awk '{print $NF}' | sort >"$work/contents"
    expected=(./usr/share/flag-kvt/FLG.PRM ./usr/share/flag-kvt/messages/42.txt
        ./usr/share/flag-kvt/TRAFFIC/ ./usr/share/flag-kvt/EXCHANGE/)
    for program in "${programs[@]}" "${standins[@]}"; do
        expected+=("./usr/$(placeOf "$program")/$program" "./usr/share/man/man1/$program.1.gz")
    done
    for path in "${expected[@]}"; do
        grep -qxF "$path" "$work/contents" || fail "the package lacks $path"
    done
    for program in "${standins[@]}"; do
        grep -qxF "./usr/bin/$program" "$work/contents" && fail "the package puts $program on PATH"
    done
    # Nothing outside /usr, and no build or test leftovers.
    if grep -v -E '^\./(usr/.*)?$' "$work/contents" | grep -q .; then
        fail "the package holds paths outside /usr: $(grep -v -E '^\./(usr/.*)?$' "$work/contents" | head -3)"
    fi
    for stray in unit_tests tone_probe; do
        grep -q "/$stray\$" "$work/contents" && fail "the package holds $stray"
    done

    # The packaged (stripped) programs still run.
    dpkg-deb -x "$deb" "$work/root"
    for program in "${programs[@]}" "${standins[@]}"; do
        ranClean "$work/root/usr/$(placeOf "$program")" "$program" || fail "the packaged $program does not run"
    done
fi

if ((failures > 0)); then
    echo "$failures failure(s)"
    exit 1
fi
echo "install: all checks passed"
