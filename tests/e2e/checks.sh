# The count of failed checks that every end-to-end test keeps, and its end: exit 1 when
# a check failed. Sourced by e2e_lib.sh and by the tests that need no tmux.
failures=0

ok() { echo "ok   $*"; }
fail() {
    echo "FAIL $*"
    failures=$((failures + 1))
}

e2e_done() {
    if ((failures > 0)); then
        echo "$failures failed"
        exit 1
    fi
    echo "all passed"
    exit 0
}
