#!/usr/bin/env bash
# Installation, end to end: `cmake --install` of the build folder into a scratch prefix
# (the programs in bin, the stand-ins outside PATH in libexec/flag-kvt, their manual
# pages as man reads them, the sample installation, no file that only a Debian package
# holds), the README's uninstalling of it and of an installation that stopped half-way,
# then the Debian package that cpack builds from it (its control fields and
# contents, the C++ runtime linked as a shared library, the packaged programs running,
# and lintian --pedantic -I with nothing to say that the overrides do not give a reason
# for). Nothing is installed on the machine.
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
# Where an installed program or stand-in is, under the prefix, and its manual page:
# the programs' in section 1, the stand-ins' (not on PATH) in section 7.
placeOf() {
    case $1 in
        flag | kvt) echo bin ;;
        *) echo "$standinDir" ;;
    esac
}
pageOf() {
    case $1 in
        flag | kvt) echo "share/man/man1/$1.1.gz" ;;
        *) echo "share/man/man7/$1.7.gz" ;;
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

    page=$prefix/$(pageOf "$program")
    if [[ ! -f $page ]]; then
        fail "$(pageOf "$program") not installed"
        continue
    fi
    # man reads it without a warning, and its NAME line names the program.
    text=$(man --warnings -l "$page" 2>"$work/man.err")
    if [[ -s $work/man.err ]]; then
        fail "man -l $(pageOf "$program") warns: $(cat "$work/man.err")"
    fi
    if ! grep -qE "^ +$program +- " <<<"$text"; then
        fail "man -l $(pageOf "$program") shows no NAME line for $program"
    fi
done
# The stand-ins are not on PATH, so that they never shadow a site's real programs; their
# manual pages say where this installation put them, and name no other place.
for program in "${standins[@]}"; do
    [[ -e $prefix/bin/$program ]] && fail "bin/$program installed on PATH"
    [[ -e $prefix/share/man/man1/$program.1.gz ]] && fail "$program has a page among the commands"
    text=$(man -l "$prefix/$(pageOf "$program")" 2>/dev/null)
    grep -qF "$prefix/$standinDir/$program" <<<"$text" || fail "$program(7) does not say where $program is"
    grep -qE '/usr(/local)?/libexec' <<<"$text" && fail "$program(7) names a folder not installed to"
done
# The README's plain build names, in build/bin, the programs and what is installed with
# them: the executables that the installation took from there, no more and no fewer.
named=$(awk '/^It leaves the programs/ { on = 1 } on { print } on && /\.$/ { exit }' "$source/README.md" |
    tr '\n' ' ' | sed 's/; .*//' | grep -o '`[a-z-]*`' | tr -d '`' | grep -v '^build' | sort)
taken=$(grep -E "^$prefix/(bin|$standinDir)/" "$build/install_manifest.txt" | xargs -d '\n' -n 1 basename | sort)
[[ -n $named && $named == "$taken" ]] ||
    fail "the README names in build/bin $(echo $named), the installation takes $(echo $taken)"
# A plain installation holds nothing that only a Debian package does.
for debianOnly in share/lintian share/doc/flag-kvt/changelog.Debian.gz share/doc/flag-kvt/changelog.Debian; do
    [[ -e $prefix/$debianOnly ]] && fail "cmake --install installs the Debian package's $debianOnly"
done
for program in flag kvt; do
    page=$prefix/share/man/man1/$program.1.gz
    text=$(man -l "$page" 2>/dev/null)
    for section in SYNOPSIS ARGUMENT OPTIONS FLG.PRM "FILE NAMES ON THE HOST" PANELS TERMINAL \
        SOUND ENVIRONMENT FILES "EXIT STATUS" EXAMPLES; do
        grep -q "^$section\$" <<<"$text" || fail "$program(1) has no section $section"
    done
    # The paths of the prefix installed to.
    grep -qF "$prefix/share/flag-kvt/" <<<"$text" || fail "$program(1) does not name $prefix/share/flag-kvt/"
    grep -q '/usr/local/share' <<<"$text" && fail "$program(1) names the configured prefix, not the installed one"
    if command -v mandoc >/dev/null; then
        lint=$(zcat "$page" | mandoc -Tlint 2>&1)
        [[ -z $lint ]] || fail "mandoc -Tlint $program.1: $lint"
    fi
done

sample=$prefix/share/flag-kvt
cmp -s "$source/examples/FLG.PRM" "$sample/FLG.PRM" || fail "share/flag-kvt/FLG.PRM is not the sample"
cmp -s "$source/examples/messages/42.txt" "$sample/messages/42.txt" ||
    fail "share/flag-kvt/messages/42.txt is not the sample message"
for dir in TRAFFIC EXCHANGE; do
    [[ -d $sample/$dir ]] || fail "share/flag-kvt/$dir missing"
done

# The README's uninstalling, as printed there (without sudo, on this build folder): the
# files of the install manifest, then the folders that the installation made and left
# empty. Nothing of the installation is left, not even the prefix that it made.
source "$(dirname "$0")/readme_lib.sh"
if ! uninstall=$(readme_uninstall "$source" "$build" 2>"$work/why"); then
    fail "$(cat "$work/why")"
    uninstall=false
fi
manifest=$build/install_manifest.txt
if [[ -s $manifest ]] && grep -q "^$prefix/bin/flag\$" "$manifest"; then
    bash -c "$uninstall" || fail "the README's uninstalling failed"
    if [[ -e $prefix ]]; then
        fail "left after uninstalling: $(find "$prefix" | head -5 | tr '\n' ' ')"
    else
        echo "uninstalled as the README says: nothing left"
    fi
else
    fail "install_manifest.txt does not list this installation"
fi

# An installation that stops half-way (here at a file where share/ would be made) has
# listed what it installed before it stopped, so that the same uninstalling leaves
# nothing of it either; a folder that was there before stays.
blocked=$work/blocked
mkdir "$blocked" && : >"$blocked/share"
if cmake --install "$build" --prefix "$blocked" >"$work/blocked.log" 2>&1; then
    fail "cmake --install went on past a file in the way"
else
    rm "$blocked/share"
    grep -q "^$blocked/bin/flag\$" "$manifest" || fail "a stopped installation is not in install_manifest.txt"
    bash -c "$uninstall" || fail "the README's uninstalling of a stopped installation failed"
    left=$(find "$blocked" -mindepth 1)
    if [[ ! -d $blocked ]]; then
        fail "the uninstalling removed a folder that was there before"
    elif [[ -n $left ]]; then
        fail "left after uninstalling a stopped installation: $(head -5 <<<"$left" | tr '\n' ' ')"
    else
        echo "a stopped installation uninstalled: nothing left"
    fi
fi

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
    [[ -n $version && $(dpkg-deb -f "$deb" Version) == "$version-1" ]] ||
        fail "package version $(dpkg-deb -f "$deb" Version), project $version"
    [[ -n $(dpkg-deb -f "$deb" Maintainer) ]] || fail "no Maintainer"
    [[ -n $(dpkg-deb -f "$deb" Description) ]] || fail "no Description"
    depends=$(dpkg-deb -f "$deb" Depends)
    for need in libasound2 libc6 libstdc++6 libgcc-s1 libtinfo6; do
        tr ',|' '\n\n' <<<"$depends" | sed 's/^ *//; s/ .*//' | grep -qxF "$need" ||
            fail "Depends lacks $need: $depends"
    done

    dpkg-deb -c "$deb" | awk '{print $NF}' | sort >"$work/contents"
    expected=(./usr/share/flag-kvt/FLG.PRM ./usr/share/flag-kvt/messages/42.txt
        ./usr/share/flag-kvt/TRAFFIC/ ./usr/share/flag-kvt/EXCHANGE/
        ./usr/share/doc/flag-kvt/copyright ./usr/share/doc/flag-kvt/changelog.Debian.gz
        ./usr/share/lintian/overrides/flag-kvt
        ./usr/share/bash-completion/completions/flag ./usr/share/bash-completion/completions/kvt
        "./usr/$standinDir/flag-kvt-complete")
    for program in "${programs[@]}" "${standins[@]}"; do
        expected+=("./usr/$(placeOf "$program")/$program" "./usr/$(pageOf "$program")")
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

    # The packaged (stripped) programs still run, and their pages name /usr.
    dpkg-deb -x "$deb" "$work/root"
    zcat "$work/root/usr/share/man/man1/flag.1.gz" | grep -qF '.B /usr/share/flag\-kvt/' ||
        fail "the packaged flag(1) does not name /usr/share/flag-kvt/"
    for program in "${standins[@]}"; do
        zcat "$work/root/usr/$(pageOf "$program")" | grep -qF ".B /usr/libexec/flag\-kvt/${program//-/\\-}" ||
            fail "the packaged $program(7) does not name /usr/libexec/flag-kvt/$program"
    done
    for program in "${programs[@]}" "${standins[@]}"; do
        ranClean "$work/root/usr/$(placeOf "$program")" "$program" || fail "the packaged $program does not run"
    done
    # The C++ runtime and GCC's are the system's shared libraries, which Debian's
    # security updates reach, not copies inside the programs.
    for program in "${programs[@]}"; do
        needed=$(readelf -d "$work/root/usr/bin/$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
        for library in libstdc++.so.6 libgcc_s.so.1 libtinfo.so.6 libc.so.6; do
            [[ " $needed" == *" $library "* ]] || fail "the packaged $program does not load $library (NEEDED: $needed)"
        done
    done

    # Debian's hardening in every packaged binary of a build that has it (the sanitizer
    # builds go without; fortify wants an optimizing build), and no .comment section.
    cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
    hardened=yes
    [[ $(cached KEL_HARDENING) == OFF || $(cached KEL_SANITIZE) == ON || $(cached KEL_FUZZ) == ON ]] &&
        hardened=
    [[ -z $hardened ]] && echo "SKIP hardening: this build has none (KEL_HARDENING, KEL_SANITIZE)"
    fortified=$hardened
    [[ $(cached CMAKE_BUILD_TYPE) == Debug ]] && fortified=
    while IFS= read -r binary; do
        name=${binary#"$work/root"}
        header=$(readelf -h -l -d -S "$binary" 2>&1)
        symbols=$(readelf --dyn-syms -W "$binary" 2>&1)
        grep -q '\.comment' <<<"$header" && fail "$name keeps its .comment section"
        [[ -n $hardened ]] || continue
        grep -q 'Type: *DYN' <<<"$header" || fail "$name is not position-independent"
        grep -q 'GNU_RELRO' <<<"$header" || fail "$name has no relro"
        grep -qE 'BIND_NOW|FLAGS.*NOW' <<<"$header" || fail "$name is not bound now"
        grep -q '__stack_chk_fail' <<<"$symbols" || fail "$name has no stack protector"
        # The completion helper has no call that fortify could check (the lintian
        # overrides say so too).
        [[ $name == */flag-kvt-complete ]] && continue
        [[ -z $fortified ]] || grep -qE '__[a-z_]+_chk(@|$| )' <<<"$symbols" ||
            fail "$name calls no fortified function"
    done < <(find "$work/root/usr" -type f -perm -u+x -exec sh -c 'head -c 4 "$1" | grep -q ELF' _ {} \; -print)

    # lintian, when it is installed, as a Debian packager runs it (--pedantic -I). On a
    # hardened release build, the kind a package is made from: no finding at all but
    # those of a development build's local placeholder maintainer, which lintian rightly
    # calls bogus; every other finding is overridden with its reason in the package's
    # overrides, and an override that no longer matches is a finding too. Other builds
    # (sanitizers, no hardening, debug) lack what lintian looks for: no error there.
    if command -v lintian >/dev/null; then
        lintian --pedantic -I "$deb" 2>&1 | grep -v '^running with root privileges' >"$work/lintian.txt"
        findings=$(grep -v -E '^E: flag-kvt: bogus-mail-host(-in-debian-changelog)? (Maintainer )?[^ ]*@localhost( |$)' "$work/lintian.txt")
        # A build configured without a type is a release build (the project's default).
        buildType=$(cached CMAKE_BUILD_TYPE)
        if [[ -z $hardened || ${buildType:-Release} != Release ]]; then
            findings=$(grep '^E: ' <<<"$findings")
        fi
        if [[ -z $findings ]]; then
            echo "lintian --pedantic -I: no finding$([[ -s $work/lintian.txt ]] && echo " but the placeholder maintainer's")"
        else
            fail "lintian --pedantic -I finds:"$'\n'"$findings"
        fi
    else
        echo "SKIP lintian: not installed (scripts/ensure-packages installs it)"
    fi
fi

if ((failures > 0)); then
    echo "$failures failure(s)"
    exit 1
fi
echo "install: all checks passed"
