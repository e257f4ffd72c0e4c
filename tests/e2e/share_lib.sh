# Network shares for the end-to-end tests, each started and stopped by the test itself:
#
#   start_sshfs_share   an sshd on 127.0.0.1 (its own port, host key and authorized key
#                       in the test's folder; as a user made for the test when run as
#                       root) and two sshfs mounts of its one folder, the two
#                       workstations' views: SERVER_DIR is the folder on the server,
#                       MOUNT1 and MOUNT2 the mounts
#   start_smb_share     an smbd on 127.0.0.1 (its own configuration, port and state
#                       folders in the test's folder) and an smbnetfs mount of its one
#                       share: SERVER_DIR, and MOUNT1 (a link to the share inside the
#                       mount, whose own name holds the port's colon)
#
# Both skip the test (exit 77, with a message) where /dev/fuse is absent or a server
# cannot run here. The ports are asked of the kernel; a port taken in between is tried
# again with another. Whatever was started is stopped when the test ends, passed or
# failed: the mounts unmounted, the servers and the test's tmux server ended, the test's
# user removed, its folder deleted. Were the test itself killed (a ctest timeout), a
# guard outside its process tree does the same.
#
# Source it after e2e_lib.sh and test_user.sh, then call share_init KIND "$@" instead
# of e2e_init. A workstation is a folder of its own with an FLG.PRM that names the
# traffic and exchange directories on its mount (make_workstation); its runs are a
# machine of their own (station_words).
#
# One case by hand, from the source folder with the Linux build in build/:
#
#   KEL_BIN_DIR=$PWD/build/bin bash tests/e2e/share_sshfs_test.sh lone_flag
#   KEL_BIN_DIR=$PWD/build/bin bash tests/e2e/share_smb_test.sh lone_kvt
#
# (the case names are each test's `case_wanted` lines; no name runs them all), and
#
#   KEL_BIN_DIR=$PWD/build/bin bash tests/e2e/share_sshfs_test.sh --shell
#
# starts the share and opens a shell in the first workstation's folder ($WS1, $WS2,
# $SERVER_DIR set; `$BIN/flag 42` runs there), which stops it all when it ends.

E2E_SHARE_LIB=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/share_lib.sh
SHARE_SKIP=77

share_skip() {  # MESSAGE
    echo "SKIP: $1"
    exit "$SHARE_SKIP"
}

# Like e2e_init, with the teardown of the shares and a guard for a killed test. KIND
# names the share in the cases' names; the arguments are the cases to run (or
# --shell).
share_init() {  # KIND [CASE...|--shell]
    SHARE_KIND=$1
    shift
    SHARE_CASES=("$@")
    [[ -c /dev/fuse ]] || share_skip "no /dev/fuse here: a network share cannot be mounted"
    command -v fusermount >/dev/null || command -v fusermount3 >/dev/null ||
        share_skip "fusermount is not installed (FUSE)"
    e2e_init "share-$SHARE_KIND"
    ROOT=$(cd "$ROOT" && pwd -P)
    chmod 755 "$ROOT"
    SHARE_STATE=$ROOT/share.state
    : >"$SHARE_STATE"
    share_note "ROOT=$(printf '%q' "$ROOT")"
    share_note "SOCK=$(printf '%q' "$SOCK")"
    trap share_teardown EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    # The guard: a process of its own session, not a child of the test, so that a
    # killed process tree leaves it; it waits for the test's end and tears down.
    (setsid bash "$E2E_SHARE_LIB" --guard "$$" "$SHARE_STATE" </dev/null >/dev/null 2>&1 &)
}

# A line of the state that the teardown reads (shell text: variables, then the steps).
share_note() { printf '%s\n' "$1" >>"$SHARE_STATE"; }

# What the teardown undoes, last first: a mount, or a process group to end.
share_undo() {  # unmount DIR | stop PGID
    share_note "undo+=($(printf '%q' "$1 $2"))"
}

fusermount_u() {  # DIR [-z]
    local tool=fusermount3
    command -v $tool >/dev/null || tool=fusermount
    $tool -u ${2:+-z} "$1"
}

mounted() { awk -v d="$1" '$2 == d { found = 1 } END { exit !found }' /proc/mounts; }

# Ends a process group: SIGTERM, then SIGKILL after five seconds.
stop_group() {  # PGID
    kill -TERM -- "-$1" 2>/dev/null || return 0
    local tries=50
    while kill -0 -- "-$1" 2>/dev/null && ((tries-- > 0)); do sleep 0.1; done
    kill -KILL -- "-$1" 2>/dev/null
    return 0
}

# Undoes every step the state names, the last first; then what e2e_cleanup and
# remove_test_user do. Runs once, from the trap or from the guard.
share_teardown() {
    local status=$?
    [[ -n ${SHARE_STATE:-} && -f $SHARE_STATE ]] || { e2e_cleanup; return "$status"; }
    trap - EXIT
    local undo=() ROOT SOCK TEST_USER=
    # shellcheck disable=SC1090
    source "$SHARE_STATE"
    local state=$SHARE_STATE
    SHARE_STATE=
    # The runs in panes first, while their files' folders are still there.
    tmux -L "$SOCK" kill-server 2>/dev/null
    local i
    for ((i = ${#undo[@]} - 1; i >= 0; --i)); do
        local what=${undo[i]%% *} target=${undo[i]#* }
        case $what in
        unmount)
            if mounted "$target"; then
                fusermount_u "$target" 2>/dev/null || fusermount_u "$target" -z 2>/dev/null
                local tries=50
                while mounted "$target" && ((tries-- > 0)); do sleep 0.1; done
            fi
            ;;
        stop) stop_group "$target" ;;
        esac
    done
    if [[ -n $TEST_USER ]] && declare -F remove_test_user >/dev/null; then
        remove_test_user
    elif [[ -n $TEST_USER ]]; then
        userdel --force "$TEST_USER" 2>/dev/null
    fi
    if awk -v r="$ROOT/" 'index($2, r) == 1 { found = 1 } END { exit !found }' /proc/mounts; then
        echo "FAIL: a mount is left under $ROOT; the folder is kept" >&2
        status=1
    else
        rm -rf "$ROOT"
    fi
    rm -f "$state"
    exit "$status"
}

# A TCP port on 127.0.0.1 that no one holds just now, from the kernel.
free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# True when process PID holds a socket that listens on 127.0.0.1:PORT.
listens_on() {  # PID PORT
    local address inode
    address=$(printf '0100007F:%04X' "$2")
    for inode in $(awk -v a="$address" '$2 == a && $4 == "0A" { print $10 }' /proc/net/tcp); do
        find "/proc/$1/fd" -lname "socket:\[$inode\]" 2>/dev/null | grep -q . && return 0
    done
    return 1
}

# Waits until the server PID listens on PORT (0), or has ended or the time is up (1).
wait_listening() {  # PID PORT [SECONDS]
    local until=$(($(now_ms) + ${3:-30} * 1000))
    while kill -0 "$1" 2>/dev/null; do
        listens_on "$1" "$2" && return 0
        (($(now_ms) > until)) && return 1
        sleep 0.05
    done
    return 1
}

# Runs a command in a session of its own, in the background; its pid (and process
# group) in STARTED, noted for the teardown.
start_group() {  # LOG COMMAND...
    local log=$1
    shift
    setsid "$@" </dev/null >>"$log" 2>&1 &
    STARTED=$!
    share_undo stop "$STARTED"
}

# Waits until DIR is a mount, or the process that mounts it has ended.
wait_mounted() {  # DIR PID [SECONDS]
    local until=$(($(now_ms) + ${3:-30} * 1000))
    while ! mounted "$1"; do
        kill -0 "$2" 2>/dev/null || return 1
        (($(now_ms) > until)) && return 1
        sleep 0.05
    done
}

# The user that sshd runs as, and serves alone: the runner, or a user made for the test
# when that is root, for sshd run by root needs the system's privilege separation
# folder (/run/sshd), which is not the test's to make.
server_user() {
    if [[ $(id -u) -ne 0 ]]; then
        SERVER_USER=$(id -un)
        SERVER_AS=()
        return 0
    fi
    make_test_user || share_skip "no user can be made for the server"
    share_note "TEST_USER=$(printf '%q' "$TEST_USER")"
    trap share_teardown EXIT
    # A new user's password is locked ("!"), and sshd without PAM refuses a locked
    # account even to a key; "*" matches no password and locks nothing.
    usermod -p '*' "$TEST_USER" || share_skip "usermod cannot unlock $TEST_USER"
    SERVER_USER=$TEST_USER
    SERVER_AS=(setpriv --reuid="$TEST_UID" --regid="$TEST_GID" --clear-groups)
}

start_sshfs_share() {
    command -v sshfs >/dev/null || share_skip "sshfs is not installed"
    [[ -x /usr/sbin/sshd ]] || share_skip "openssh-server is not installed"
    server_user
    local ssh=$ROOT/ssh
    SERVER_DIR=$ROOT/server
    MOUNT1=$ROOT/mount1
    MOUNT2=$ROOT/mount2
    mkdir -p "$ssh" "$SERVER_DIR" "$MOUNT1" "$MOUNT2"
    ssh-keygen -q -t ed25519 -N '' -C share-host -f "$ssh/host_key"
    ssh-keygen -q -t ed25519 -N '' -C share-client -f "$ssh/client_key"
    cp "$ssh/client_key.pub" "$ssh/authorized_keys"
    if [[ -n ${TEST_USER:-} ]]; then
        chown "$TEST_USER:" "$ssh/host_key" "$ssh/authorized_keys" "$SERVER_DIR"
    fi
    local port tries
    for tries in 1 2 3 4 5; do
        port=$(free_port)
        cat >"$ssh/sshd_config" <<EOF
ListenAddress 127.0.0.1
Port $port
HostKey $ssh/host_key
PidFile $ssh/sshd.pid
AuthorizedKeysFile $ssh/authorized_keys
AllowUsers $SERVER_USER
StrictModes no
UsePAM no
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin no
AllowTcpForwarding no
X11Forwarding no
Subsystem sftp internal-sftp
LogLevel INFO
EOF
        start_group "$ssh/sshd.log" "${SERVER_AS[@]}" /usr/sbin/sshd -D -e -f "$ssh/sshd_config"
        wait_listening "$STARTED" "$port" && break
        stop_group "$STARTED"
        port=
    done
    [[ -n $port ]] || { fail "sshd did not start: $(tail -3 "$ssh/sshd.log")"; e2e_done; }
    printf '[127.0.0.1]:%s %s\n' "$port" "$(cut -d' ' -f1,2 "$ssh/host_key.pub")" >"$ssh/known_hosts"
    cat >"$ssh/ssh_config" <<EOF
Host share
HostName 127.0.0.1
Port $port
User $SERVER_USER
IdentityFile $ssh/client_key
IdentitiesOnly yes
UserKnownHostsFile $ssh/known_hosts
StrictHostKeyChecking yes
BatchMode yes
LogLevel ERROR
EOF
    local mount
    for mount in "$MOUNT1" "$MOUNT2"; do
        share_undo unmount "$mount"
        start_group "$ROOT/sshfs.log" sshfs -f -F "$ssh/ssh_config" "share:$SERVER_DIR" "$mount"
        wait_mounted "$mount" "$STARTED" ||
            { fail "sshfs did not mount $mount: $(tail -3 "$ROOT/sshfs.log")"; e2e_done; }
    done
    echo "sshfs: $SERVER_DIR as $SERVER_USER on 127.0.0.1:$port, mounted on $MOUNT1 and $MOUNT2"
}

start_smb_share() {
    command -v smbd >/dev/null || [[ -x /usr/sbin/smbd ]] || share_skip "samba is not installed"
    command -v smbnetfs >/dev/null || share_skip "smbnetfs is not installed"
    [[ $(id -u) -eq 0 ]] || share_skip "smbd needs root"
    local smbd=/usr/sbin/smbd
    command -v smbd >/dev/null && smbd=$(command -v smbd)
    local smb=$ROOT/smb
    SERVER_DIR=$ROOT/server
    mkdir -p "$SERVER_DIR" "$ROOT/smbnetfs" "$ROOT/home/.smb"
    mkdir -p "$smb"/{lock,state,cache,pid,private,ncalrpc,binddns,log}
    local port tries
    for tries in 1 2 3 4 5; do
        port=$(free_port)
        cat >"$smb/smb.conf" <<EOF
[global]
server role = standalone server
interfaces = 127.0.0.1
bind interfaces only = yes
smb ports = $port
disable netbios = yes
lock directory = $smb/lock
state directory = $smb/state
cache directory = $smb/cache
pid directory = $smb/pid
private dir = $smb/private
ncalrpc dir = $smb/ncalrpc
binddns dir = $smb/binddns
log file = $smb/log/smbd.log
log level = 1
passdb backend = tdbsam:$smb/private/passdb.tdb
rpc start on demand helpers = no
load printers = no
printing = bsd
printcap name = /dev/null
disable spoolss = yes
[share]
path = $SERVER_DIR
read only = no
EOF
        if [[ $tries -eq 1 ]]; then
            # A password of the test's own, for the one user of this server.
            SMB_PASSWORD=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
            printf '%s\n%s\n' "$SMB_PASSWORD" "$SMB_PASSWORD" |
                smbpasswd -c "$smb/smb.conf" -s -a root >"$smb/smbpasswd.log" 2>&1 ||
                { fail "smbpasswd: $(cat "$smb/smbpasswd.log")"; e2e_done; }
        fi
        start_group "$smb/smbd.out" "$smbd" -s "$smb/smb.conf" --foreground --no-process-group
        wait_listening "$STARTED" "$port" && break
        stop_group "$STARTED"
        port=
    done
    [[ -n $port ]] || { fail "smbd did not start: $(tail -3 "$smb/smbd.out")"; e2e_done; }
    # smbnetfs reads its settings and libsmbclient's from $HOME/.smb; the one share is
    # reached by a name with its port, 127.0.0.1:PORT/share.
    printf '[global]\ndisable netbios = yes\nclient min protocol = SMB2\n' >"$ROOT/home/.smb/smb.conf"
    (
        umask 077
        printf 'auth "127.0.0.1" "root" "%s"\nsmb_query_browsers "false"\n' "$SMB_PASSWORD" \
            >"$ROOT/home/.smb/smbnetfs.conf"
    )
    share_undo unmount "$ROOT/smbnetfs"
    start_group "$ROOT/smbnetfs.log" env HOME="$ROOT/home" smbnetfs -f "$ROOT/smbnetfs"
    wait_mounted "$ROOT/smbnetfs" "$STARTED" ||
        { fail "smbnetfs did not mount: $(tail -3 "$ROOT/smbnetfs.log")"; e2e_done; }
    # A DOS name holds no colon: the workstations reach the share through a link.
    MOUNT1=$ROOT/smb-share
    ln -s "$ROOT/smbnetfs/127.0.0.1:$port/share" "$MOUNT1"
    local until=$(($(now_ms) + 30000))
    until ls "$MOUNT1/" >/dev/null 2>&1; do
        (($(now_ms) > until)) && { fail "the SMB share does not open: $(ls "$MOUNT1/" 2>&1)"; e2e_done; }
        sleep 0.2
    done
    echo "smbnetfs: $SERVER_DIR shared by smbd on 127.0.0.1:$port, mounted on $MOUNT1"
}

# The words that run a program as a workstation does: as a machine of its own as far as
# the run can tell, where the runner may make namespaces (root): its own host name
# (kel-ws1, kel-ws2), its own boot's id and its own space of process ids, in which the
# program is the first process (a SIGKILL to the unshare kills it too, and the unshare
# ends as it did).
station_words() {  # NUMBER
    STATION=()
    local boot=$ROOT/boot_id.$1
    [[ -f $boot ]] || cat /proc/sys/kernel/random/uuid >"$boot"
    if unshare --uts --pid --fork --kill-child --mount --propagation private --mount-proc true 2>/dev/null; then
        STATION=(unshare --uts --pid --fork --kill-child --mount --propagation private --mount-proc
            sh -c 'echo "$0" >/proc/sys/kernel/hostname &&
                mount --bind "$1" /proc/sys/kernel/random/boot_id && shift && exec "$@"'
            "kel-ws$1" "$boot")
    elif [[ -z ${STATION_NOTED:-} ]]; then
        STATION_NOTED=yes
        echo "note: both workstations run as this machine (its namespaces need root)"
    fi
}

# The program that a pane runs as a workstation: the first child of the unshare whose
# pid `run` noted, or that pid itself.
station_program() {  # PID
    local child
    child=$(pgrep -P "$1" | head -1)
    echo "${child:-$1}"
}

# A workstation: the folder DIR with an FLG.PRM that names TFC and EXCH on MOUNT (as
# absolute DOS paths, C:\...), where the two directories are made if missing.
make_workstation() {  # DIR MOUNT
    mkdir -p "$1" "$2/TFC" "$2/EXCH"
    local dos=${2//\//\\}
    printf 'C:\\TRENDAL\r\nC:%s\\TFC\r\nC:%s\\EXCH\r\n' "$dos" "$dos" >"$1/FLG.PRM"
}

# With --shell: a case's workstations on the share, and a shell in the first one's
# folder; the share stops when the shell ends.
share_shell() {
    [[ ${SHARE_CASES[0]:-} == --shell ]] || return 0
    new_share_case "by hand"
    echo "WS1=$WS1${WS2:+ WS2=$WS2} SERVER_DIR=$SERVER_DIR; exit to stop the share"
    (cd "$WS1" && WS1=$WS1 WS2=$WS2 SERVER_DIR=$SERVER_DIR BIN=$BIN bash -i)
    e2e_done
}

# The cases named on the command line, or all.
case_wanted() {  # NAME
    ((${#SHARE_CASES[@]} == 0)) && return 0
    local name
    for name in "${SHARE_CASES[@]}"; do [[ $name == "$1" ]] && return 0; done
    return 1
}

# A case on the share: CASE_DIR (local; WORK too), SUB its folder on the share (SERVER_DIR/SUB on the
# server), and the workstations WS1 on MOUNT1 and WS2 on MOUNT2 (if any).
new_share_case() {  # NAME
    case_number=$((case_number + 1))
    CASE="$1 ($SHARE_KIND)"
    WORK=$ROOT/$case_number
    CASE_DIR=$WORK
    SUB=case$case_number
    PANE=c$case_number
    mkdir -p "$WORK"
    make_workstation "$WORK/ws1" "$MOUNT1/$SUB"
    WS1=$WORK/ws1
    WS2=
    if [[ -n ${MOUNT2:-} ]]; then
        make_workstation "$WORK/ws2" "$MOUNT2/$SUB"
        WS2=$WORK/ws2
    fi
}

# The same run on a local disk, beside the case: its traffic and exchange directories
# as the run left them, in CASE_DIR/local.
local_run() {  # SETUP PROGRAM ARGS... (SETUP: shell text run in the site first)
    local site=$CASE_DIR/local setup=$1
    shift
    mkdir -p "$site/TFC" "$site/EXCH"
    printf 'C:\\TRENDAL\r\nTFC\r\nEXCH\r\n' >"$site/FLG.PRM"
    (cd "$site" && eval "$setup") || return 1
    plain_run "$site" "$@"
    [[ $RC == 0 && ! -s $site/err ]] ||
        { fail "$CASE: on a local disk: exit code $RC: $(cat "$site/err")"; return 1; }
}

# A run without a terminal, from the folder DIR (as its workstation, for WS1 and WS2);
# its exit code in RC, its standard error in DIR/err.
plain_run() {  # DIR PROGRAM ARGS...
    local dir=$1 program=$2
    shift 2
    STATION=()
    [[ $dir == "$WS1" ]] && station_words 1
    [[ $dir == "${WS2:-}" ]] && station_words 2
    (cd "$dir" && ALSA_CONFIG_PATH=$ROOT/alsa.conf exec timeout -s KILL 150 \
        "${STATION[@]}" "$BIN/$program" "$@" </dev/null >"$dir/out" 2>"$dir/err")
    RC=$?
}

expect_no_stderr() {  # FILE WHAT
    if [[ -s $1 ]]; then
        fail "$CASE: $2 wrote to standard error: $(cat "$1")"
    else
        ok "$CASE: $2 wrote nothing to standard error"
    fi
}

# The file on the share (as the server holds it) is the local run's file.
expect_as_local() {  # WHAT PATH-UNDER-THE-SITE
    local there=$SERVER_DIR/$SUB/$2 here=$CASE_DIR/local/$2
    if [[ -f $there ]] && cmp -s "$there" "$here"; then
        ok "$CASE: $1 as on a local disk"
    elif [[ -f $there ]]; then
        fail "$CASE: $1 differs from a local disk's ($(cmp "$there" "$here" 2>&1 | head -1)): $(od -An -c "$there" | tr -s ' \n' ' ' | head -c 300)"
    else
        fail "$CASE: $1 is not on the share ($2)"
    fi
}

# No temporary file (a dot-file) left in the case's folder on the server.
expect_no_temporaries() {
    local left
    left=$(cd "$SERVER_DIR/$SUB" && find . -name '.*' ! -name . | tr '\n' ' ')
    [[ -z $left ]] && ok "$CASE: no temporary file left" || fail "$CASE: left on the share: $left"
}

# A lone flag 42 on the share: ends 0, nothing on standard error, &KE42 as on a local
# disk, nothing else left.
lone_flag_case() {
    case_wanted lone_flag || return 0
    new_share_case "a lone flag 42"
    local message='printf "DE STATION\r\nPP 0123\r\nTEXT\r\nNNNN\r\n" >EXCH/M42.M\$'
    local_run "$message" flag 42 || return
    (cd "$MOUNT1/$SUB" && eval "$message")
    plain_run "$WS1" flag 42
    [[ $RC == 0 ]] && ok "$CASE: exit code 0" || fail "$CASE: exit code $RC, want 0"
    expect_no_stderr "$WS1/err" flag
    expect_as_local "the traffic file" 'TFC/&KE42'
    expect_no_temporaries
}

# A lone kvt '&KE43' on the share: ends 0, nothing on standard error, &KE43.R as on a
# local disk, nothing else left.
lone_kvt_case() {
    case_wanted lone_kvt || return 0
    new_share_case "a lone kvt &KE43"
    local traffic='printf "DE STATION\r\nPP 0123\r\nTEXT\r\n\r\n\r\n\r\n\r\nNNNN\r\n" >TFC/\&KE43'
    local_run "$traffic" kvt '&KE43' || return
    (cd "$MOUNT1/$SUB" && eval "$traffic")
    plain_run "$WS1" kvt '&KE43'
    [[ $RC == 0 ]] && ok "$CASE: exit code 0" || fail "$CASE: exit code $RC, want 0"
    expect_no_stderr "$WS1/err" kvt
    expect_as_local "the transfer file" 'EXCH/&KE43.R'
    expect_as_local "the traffic file, read and kept," 'TFC/&KE43'
    expect_no_temporaries
}

# The guard: waits for the test's process to end, then tears down what it left.
if [[ ${1:-} == --guard && -n ${2:-} && -n ${3:-} ]]; then
    test_pid=$2
    SHARE_STATE=$3
    while kill -0 "$test_pid" 2>/dev/null; do sleep 1; done
    [[ -f $SHARE_STATE ]] || exit 0
    e2e_cleanup() { :; }
    now_ms() {
        local us=${EPOCHREALTIME/[.,]/}
        echo $((us / 1000))
    }
    share_teardown
fi
