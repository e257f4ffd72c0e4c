#!/usr/bin/env bash
# Configuring, in scratch build folders: the plain build without the tests looks for
# no GoogleTest; without ALSA's headers configuration stops with a clear message unless
# sound through ALSA is switched off; the Debian package's maintainer comes from
# KEL_PACKAGE_MAINTAINER, and a release build without it says so and names none.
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

# The plain build.
if configure plain -DKEL_TESTS=OFF; then
    if grep -qi gtest "$work/plain/CMakeCache.txt" "$work/plain.log"; then
        fail "plain: GoogleTest looked for: $(grep -i gtest "$work/plain/CMakeCache.txt" | head -2)"
    else
        ok "plain: configured without GoogleTest"
    fi
else
    fail "plain: configuration failed:"
    cat "$work/plain.log"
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

# The maintainer.
cpack_field() {  # NAME VARIABLE: its value in the folder's CPackConfig.cmake
    sed -n "s/^set($2 \"\\(.*\\)\")$/\\1/p" "$work/$1/CPackConfig.cmake"
}
if configure release -DKEL_TESTS=OFF -DCMAKE_BUILD_TYPE=Release; then
    if grep -q 'KEL_PACKAGE_MAINTAINER is unset' "$work/release.log" &&
        [[ -z $(cpack_field release CPACK_DEBIAN_PACKAGE_MAINTAINER) ]]; then
        ok "release: the maintainer unset is said, and none named"
    else
        fail "release: maintainer '$(cpack_field release CPACK_DEBIAN_PACKAGE_MAINTAINER)', log:"
        cat "$work/release.log"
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
else
    fail "named: configuration failed:"
    cat "$work/named.log"
fi

e2e_done
