#!/usr/bin/env bash
# Configuring, in scratch build folders: the plain build without the tests looks for
# no GoogleTest; without ALSA's headers configuration stops with a clear message unless
# sound through ALSA is switched off; configuring warns of nothing; the Debian package's
# maintainer comes from KEL_PACKAGE_MAINTAINER, and a release build without it names
# none, and cpack then stops, saying so; cpack stops too without dpkg-shlibdeps. The
# README's package lists are scripts/ensure-packages' own, and the plain build's list
# holds every package that the plain configuration took a tool or a library from.
set -u

source=${KEL_SOURCE_DIR:?KEL_SOURCE_DIR must name the source folder}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/checks.sh"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

configure() {  # NAME CMAKE-ARGS...: configures into $work/NAME, the log in $work/NAME.log
    local name=$1
    shift
    cmake -S "$source" -B "$work/$name" "${generator[@]}" "$@" >"$work/$name.log" 2>&1
}

# The plain build, as the README gives it (make, not ninja).
if cmake -S "$source" -B "$work/plain" -DKEL_TESTS=OFF >"$work/plain.log" 2>&1; then
    if grep -qi gtest "$work/plain/CMakeCache.txt" "$work/plain.log"; then
        fail "plain: GoogleTest looked for: $(grep -i gtest "$work/plain/CMakeCache.txt" | head -2)"
    else
        ok "plain: configured without GoogleTest"
    fi
else
    fail "plain: configuration failed:"
    cat "$work/plain.log"
fi

# The README's lists: each indented block after a line that holds MARKER, as words.
readme_block() {  # MARKER
    awk -v marker="$1" '
        found && /^    / { sub(/^ *(sudo )?(apt-get install )?/, ""); printf "%s ", $0; seen = 1; next }
        found && seen { exit }
        index($0, marker) { found = 1 }' "$source/README.md" | xargs -n1 | sort
}
listed() { "$source/scripts/ensure-packages" --list "$1" | xargs -n1 | sort; }
same_list() {  # WHAT MARKER LIST...
    local what=$1 marker=$2
    shift 2
    local want got
    want=$(printf '%s\n' "$@" | sort)
    got=$(readme_block "$marker")
    if [[ -n $got && $got == "$want" ]]; then
        ok "README: $what lists scripts/ensure-packages' packages"
    else
        fail "README: $what lists"$'\n'"$got"$'\n'"  not scripts/ensure-packages'"$'\n'"$want"
    fi
}
mapfile -t plain < <(listed plain)
mapfile -t build < <(listed build)
mapfile -t rest < <(comm -13 <(listed build) <(listed test))
same_list "the plain build" "terminfo; on Debian:" "${plain[@]}"
same_list "the demo" "It installs only what building the programs needs" "${build[@]}"
same_list "the test suite" "It installs the rest as well" "${rest[@]}"

# What the plain configuration used: the compiler, make, cmake, pkg-config and the
# libraries it found, each from a package of the plain list or from one that such a
# package depends on (g++ brings g++-12, pkg-config brings pkgconf).
if command -v dpkg-query >/dev/null && [[ -f $work/plain/CMakeCache.txt ]]; then
    used=("$(command -v cmake)")
    while IFS= read -r path; do
        [[ -n $path ]] && used+=("$path")
    done < <(sed -n -E 's/^(CMAKE_CXX_COMPILER|CMAKE_MAKE_PROGRAM|PKG_CONFIG_EXECUTABLE|pkgcfg_lib_[A-Za-z0-9_]+|KEL_TINFO_LIBRARY|KEL_TINFO_INCLUDE):[A-Z]+=//p' \
        "$work/plain/CMakeCache.txt")
    provided=" ${plain[*]} "
    for package in "${plain[@]}"; do
        for dependency in $(dpkg-query -W -f='${Depends}' "$package" 2>/dev/null | tr ',|' '\n\n' |
            sed -E 's/\(.*\)//; s/:any//' | xargs -n1); do
            provided+="$dependency "
        done
    done
    # The package that holds a path, or the file it links to (/usr/bin/c++ is an
    # alternative, a link to the g++ of a package).
    owner_of() {  # PATH
        local path=$1 hops=0 owner
        while ((hops++ < 8)); do
            owner=$(dpkg-query -S "$path" 2>/dev/null | head -1 | cut -d: -f1)
            [[ -n $owner ]] && { echo "$owner"; return; }
            [[ -L $path ]] || return
            local target
            target=$(readlink "$path")
            [[ $target == /* ]] || target=$(dirname "$path")/$target
            path=$target
        done
    }
    for path in "${used[@]}"; do
        owner=$(owner_of "$path")
        if [[ -z $owner ]]; then
            fail "the plain configuration used $path, which no package holds"
        elif [[ $provided == *" $owner "* ]]; then
            ok "the plain configuration's $path comes with the README's list ($owner)"
        else
            fail "the plain configuration used $path of $owner, which the README's plain build does not install"
        fi
    done
else
    echo "SKIP the plain configuration's packages: no dpkg-query or no plain build"
fi

# No ALSA headers: pkg-config is shown an empty folder.
mkdir "$work/nopc"
export PKG_CONFIG_LIBDIR=$work/nopc PKG_CONFIG_PATH=
if configure noalsa -DKEL_TESTS=OFF; then
    fail "noalsa: configured without ALSA's headers"
elif grep -q 'libasound2-dev' "$work/noalsa.log" && grep -q -- '-DKEL_ALSA=OFF' "$work/noalsa.log"; then
    ok "noalsa: stops, naming libasound2-dev and -DKEL_ALSA=OFF"
else
    fail "noalsa: stops without the message:"
    cat "$work/noalsa.log"
fi
if configure alsaoff -DKEL_TESTS=OFF -DKEL_ALSA=OFF; then
    ok "alsaoff: configured without ALSA when asked"
else
    fail "alsaoff: configuration failed:"
    cat "$work/alsaoff.log"
fi
unset PKG_CONFIG_LIBDIR PKG_CONFIG_PATH

# The maintainer, and what making the Debian package needs: said by cpack when the
# package is made, never when a build is configured (the plain one is a release build).
if grep -q 'CMake Warning' "$work/plain.log"; then
    fail "plain: configuring warns:"
    grep -A4 'CMake Warning' "$work/plain.log"
else
    ok "plain: configured without a warning"
fi
cpack_field() {  # NAME VARIABLE: its value in the folder's CPackConfig.cmake
    sed -n "s/^set($2 \"\\(.*\\)\")$/\\1/p" "$work/$1/CPackConfig.cmake"
}
make_deb() {  # NAME: cpack -G DEB of the folder (not built), its log in $work/NAME.cpack
    cpack -G DEB --config "$work/$1/CPackConfig.cmake" -B "$work/$1/pkg" >"$work/$1.cpack" 2>&1
}
if configure release -DKEL_TESTS=OFF -DCMAKE_BUILD_TYPE=Release; then
    if grep -q -E 'KEL_PACKAGE_MAINTAINER|CMake Warning' "$work/release.log"; then
        fail "release: configuring speaks of the maintainer:"
        cat "$work/release.log"
    elif [[ -n $(cpack_field release CPACK_DEBIAN_PACKAGE_MAINTAINER) ]]; then
        fail "release: maintainer '$(cpack_field release CPACK_DEBIAN_PACKAGE_MAINTAINER)' named"
    elif make_deb release; then
        fail "release: cpack made a package without a maintainer"
    elif grep -q 'KEL_PACKAGE_MAINTAINER is unset' "$work/release.cpack"; then
        ok "release: configured in silence, none named, and cpack stops saying so"
    else
        fail "release: cpack stops without saying why:"
        cat "$work/release.cpack"
    fi
else
    fail "release: configuration failed:"
    cat "$work/release.log"
fi
maintainer='Jane Packager <jane@example.org>'
if configure named -DKEL_TESTS=OFF -DCMAKE_BUILD_TYPE=Release "-DKEL_PACKAGE_MAINTAINER=$maintainer"; then
    if [[ $(cpack_field named CPACK_DEBIAN_PACKAGE_MAINTAINER) == "$maintainer" ]] &&
        grep -qF -- " -- $maintainer  " "$work/named/doc/changelog.Debian" &&
        ! grep -q 'KEL_PACKAGE_MAINTAINER is unset' "$work/named.log"; then
        ok "named: $maintainer in the control file and the changelog"
    else
        fail "named: maintainer '$(cpack_field named CPACK_DEBIAN_PACKAGE_MAINTAINER)'"
    fi
    # Without dpkg-shlibdeps (hidden in a mount namespace of the test's own) cpack stops
    # rather than guess the dependencies.
    shlibdeps=$(command -v dpkg-shlibdeps)
    if [[ -z $shlibdeps ]]; then
        echo "SKIP cpack without dpkg-shlibdeps: it is not installed here"
    elif ! unshare -m true 2>/dev/null; then
        echo "SKIP cpack without dpkg-shlibdeps: no mount namespace to hide it in"
    elif unshare -m sh -c 'mount --bind /dev/null "$1" && shift && exec "$@"' _ "$shlibdeps" \
        cpack -G DEB --config "$work/named/CPackConfig.cmake" -B "$work/named/pkg" \
        >"$work/noshlibdeps.cpack" 2>&1; then
        fail "cpack made a package without dpkg-shlibdeps"
    elif grep -q 'dpkg-shlibdeps is missing' "$work/noshlibdeps.cpack"; then
        ok "cpack stops without dpkg-shlibdeps, naming dpkg-dev"
    else
        fail "cpack without dpkg-shlibdeps stops without saying why:"
        cat "$work/noshlibdeps.cpack"
    fi
else
    fail "named: configuration failed:"
    cat "$work/named.log"
fi

e2e_done
