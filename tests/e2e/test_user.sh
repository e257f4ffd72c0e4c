# A user of its own for an end-to-end test that needs another user than root: made with
# useradd when the test runs as root, removed when the test ends. Source it after
# e2e_lib.sh (or checks.sh), then call make_test_user.

# Sets TEST_USER, TEST_UID and TEST_GID (the user's own group); false, with a message,
# where no user can be made.
make_test_user() {
    if [[ $(id -u) -ne 0 ]] || ! command -v useradd >/dev/null; then
        echo "skip: a user of the test's own needs root and useradd"
        return 1
    fi
    local name tries
    for tries in 1 2 3 4 5; do
        name=kelt$$${RANDOM:0:3}
        # Another test may hold the user database's lock for a moment.
        if useradd --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin \
            --user-group "$name" 2>"$ROOT/useradd.err"; then
            TEST_USER=$name
            TEST_UID=$(id -u "$name")
            TEST_GID=$(id -g "$name")
            trap 'remove_test_user; e2e_cleanup' EXIT
            return 0
        fi
        sleep 0.$((RANDOM % 5 + 1))
    done
    echo "skip: useradd failed: $(cat "$ROOT/useradd.err")"
    return 1
}

remove_test_user() {
    [[ -n ${TEST_USER:-} ]] || return 0
    local tries
    for tries in 1 2 3 4 5; do
        userdel "$TEST_USER" 2>/dev/null && break
        sleep 0.2
    done
    id -u "$TEST_USER" >/dev/null 2>&1 && userdel --force "$TEST_USER" 2>/dev/null
    TEST_USER=
}

# Runs a command as the test's user, without root's groups.
as_test_user() { setpriv --reuid="$TEST_UID" --regid="$TEST_GID" --clear-groups "$@"; }
