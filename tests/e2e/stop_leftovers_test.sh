#!/usr/bin/env bash
# What scripts/test runs when it ends, passed or failed (scripts/stop-leftovers): the
# Wine server of the prefix it names is stopped, and every process that carries the
# run's mark, a detached one too; a process without the mark is left running.
set -u

source=${KEL_SOURCE_DIR:?KEL_SOURCE_DIR must name the source folder}
work=$(mktemp -d)
source "$(dirname "$0")/checks.sh"
mark=stop-leftovers-test-$$-$RANDOM
others=()
trap 'kill "${others[@]}" 2>/dev/null; rm -rf "$work"' EXIT

grep -q 'trap .*scripts/stop-leftovers "\$KEL_SUITE_RUN" build-windows/wine. EXIT' "$source/scripts/test" &&
    grep -q '^export KEL_SUITE_RUN=' "$source/scripts/test" &&
    ok "scripts/test marks what it starts and stops it at its end" ||
    fail "scripts/test does not stop what it started at its end"

# A server of the run's own that left its session, and a process of someone else's.
KEL_SUITE_RUN=$mark setsid sleep 300 </dev/null >/dev/null 2>&1 &
server=$!
env -u KEL_SUITE_RUN sleep 300 </dev/null >/dev/null 2>&1 &
others+=($!)
other=$!
wine=
if command -v wineserver >/dev/null; then
    wine=$work/wine
    mkdir "$wine"
    env -u KEL_SUITE_RUN WINEPREFIX="$wine" wineserver -p 2>/dev/null
    WINEPREFIX="$wine" wineserver -p 2>/dev/null  # running: answers at once
fi
sleep 0.2

"$source/scripts/stop-leftovers" "$mark" ${wine:+"$wine"} >"$work/said" 2>&1
rc=$?
[[ $rc -eq 0 ]] && ok "stop-leftovers: exit 0" || fail "stop-leftovers exits $rc: $(cat "$work/said")"
sleep 0.3
kill -0 "$server" 2>/dev/null && fail "the run's detached process still runs" ||
    ok "the run's detached process stopped"
grep -q "process $server:" "$work/said" && ok "and named" || fail "not named: $(cat "$work/said")"
kill -0 "$other" 2>/dev/null && ok "a process without the mark runs on" ||
    fail "a process without the mark was stopped"
if [[ -n $wine ]]; then
    if WINEPREFIX="$wine" wineserver -k 2>/dev/null; then
        fail "the Wine server of the prefix still ran"
    else
        ok "the Wine server of the prefix stopped"
    fi
    grep -qF "the Wine server of $wine" "$work/said" && ok "and named" || fail "not named: $(cat "$work/said")"
else
    echo "SKIP the Wine server: wineserver is not installed"
fi

# Nothing left: nothing said.
"$source/scripts/stop-leftovers" "$mark" ${wine:+"$wine"} >"$work/said" 2>&1
[[ -s $work/said ]] && fail "with nothing left it says: $(cat "$work/said")" || ok "nothing left, nothing said"
e2e_done
