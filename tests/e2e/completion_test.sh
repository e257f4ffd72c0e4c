#!/usr/bin/env bash
# The shell's completion of the programs' argument, sourced in bash from a scratch
# installation (cmake --install of its component) and run in a copy of the sample
# installation: flag
# offers the message numbers of the exchange directory that ./FLG.PRM names, kvt the
# traffic files of the traffic directory, quoted for the shell; options, later words and
# a directory without FLG.PRM get nothing. Under strace, the helper reads FLG.PRM and
# that one directory and writes nothing. Every command of the programs and stand-ins in
# the README's examples and the manual pages' quotes the & of a traffic name.
set -u

bin=${KEL_BIN_DIR:?KEL_BIN_DIR must name the bin folder of the build}
source=${KEL_SOURCE_DIR:?KEL_SOURCE_DIR must name the source folder}
build=$(cd "$bin/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/checks.sh"
export LC_ALL=C.UTF-8

prefix=$work/prefix
if ! cmake --install "$build" --prefix "$prefix" --component completion >"$work/install.log" 2>&1; then
    cat "$work/install.log"
    fail "cmake --install failed"
    e2e_done
fi
completions=$prefix/share/bash-completion/completions
for program in flag kvt; do
    [[ -f $completions/$program ]] && ok "installed: share/bash-completion/completions/$program" ||
        fail "share/bash-completion/completions/$program not installed"
done

# The sample installation, with two messages from the message source, one message file
# in lower case, and things that are no candidates: a directory named as a message file,
# a hidden file (a file being written), a file of another kind; traffic files, one with a
# blank in its name, and a directory.
site=$work/site
cp -r "$source/examples" "$site"
(
    cd "$site" || exit 1
    for number in 42 7; do
        "$bin/kelmor-send" --from messages/42.txt "$number" >/dev/null
    done
    printf 'DE KE\r\n' >'EXCHANGE/m9.m$'
    mkdir 'EXCHANGE/M5.M$' TRAFFIC/OLD
    printf 'DE KE\r\n' >'EXCHANGE/.M6.M$'
    printf 'notes\r\n' >EXCHANGE/NOTES.TXT
    printf 'DE KE\r\n' >'TRAFFIC/&KE42'
    printf 'DE KE\r\n' >'TRAFFIC/&KE7'
    printf 'DE KE\r\n' >'TRAFFIC/&KE 8'
)
mkdir "$work/elsewhere"

# complete DIR WORDS...: the candidates, one a line, that the completion of the last word
# of the command line WORDS gives in DIR, as bash's programmable completion calls it;
# what it says on standard error in $work/stderr.
complete_in() {
    local dir=$1
    shift
    (cd "$dir" && bash --norc --noprofile -c '
        source "$1/${2##*/}"
        shift
        registration=$(complete -p "${1##*/}") || exit 3
        function=${registration#*-F }
        function=${function%% *}
        COMP_WORDS=("$@")
        COMP_CWORD=$(($# - 1))
        COMP_LINE="$*"
        COMP_POINT=${#COMP_LINE}
        "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}"' _ "$completions" "$@") 2>"$work/stderr"
}

check() {  # WHAT WANT(one a line) DIR WORDS...
    local what=$1 want=$2
    shift 2
    local got
    got=$(complete_in "$@")
    if [[ $got == "$want" && ! -s $work/stderr ]]; then
        ok "$what: $(tr '\n' ' ' <<<"$got")"
    else
        fail "$what: got [$(tr '\n' ' ' <<<"$got")], want [$(tr '\n' ' ' <<<"$want")]$(
            [[ -s $work/stderr ]] && echo ", stderr: $(cat "$work/stderr")")"
    fi
}
nl=$'\n'
check "flag <Tab>" "42${nl}7${nl}9" "$site" flag ''
check "flag 4<Tab>" "42" "$site" flag 4
check "flag 8<Tab>" "" "$site" flag 8
check "kvt <Tab>" "\\&KE\\ 8${nl}\\&KE42${nl}\\&KE7" "$site" kvt ''
check "kvt \\&KE4<Tab>" "\\&KE42" "$site" kvt '\&KE4'
check "kvt &ke4<Tab> (kvt upper-cases)" "\\&KE42" "$site" kvt '&ke4'
check "kvt '&KE4<Tab> (inside a quote)" "&KE42" "$site" kvt "'&KE4"
check "build/bin/kvt <Tab>" "\\&KE\\ 8${nl}\\&KE42${nl}\\&KE7" "$site" "$bin/kvt" ''
check "kvt --<Tab>" "--help${nl}--version" "$site" kvt --
check "kvt \\&KE42 <Tab> (a second word)" "" "$site" kvt '\&KE42' ''
check "flag <Tab> without FLG.PRM" "" "$work/elsewhere" flag ''
check "kvt <Tab> without FLG.PRM" "" "$work/elsewhere" kvt ''

# What the helper touches: FLG.PRM and the directory it names (its listing and the
# entries in it); of the other directory of FLG.PRM only its name is looked up (the
# site's entries are mapped onto the host together), never opened; besides, only the
# loader's libraries. Nothing is opened for writing, made, renamed or removed.
sanitized=$(sed -n 's/^KEL_SANITIZE:[A-Z]*=//p' "$build/CMakeCache.txt")
if [[ $sanitized == ON ]]; then
    # The sanitizers' runtime reads /proc of its own, and LeakSanitizer stops under ptrace.
    echo "SKIP what the helper touches: a sanitizer build"
elif command -v strace >/dev/null; then
    for program in flag kvt; do
        dir=EXCHANGE other=TRAFFIC
        [[ $program == kvt ]] && dir=TRAFFIC other=EXCHANGE
        (cd "$site" && strace -f -qq -e trace=%file -o "$work/trace" \
            "$prefix/libexec/flag-kvt/flag-kvt-complete" "$program" '' >/dev/null)
        paths=$(grep -v -E '^[0-9]+ +(execve|readlink)\(' "$work/trace" |
            grep -v -E "^[0-9]+ +newfstatat\\(AT_FDCWD, \"$other\"" |
            sed -n -E 's/^[0-9]+ +[a-z0-9_]+\((AT_FDCWD, )?"([^"]*)".*/\2/p' |
            grep -v -E '^(/etc/ld\.so\.(cache|preload)|/(usr/)?lib(64|32|x32)?/.*)$' |
            grep -v -x -E "(\\./)?(FLG\\.PRM|\\.|$dir|$dir/.*)" | sort -u)
        [[ -z $paths ]] && ok "$program: the helper touches only FLG.PRM and $dir" ||
            fail "$program: the helper touches $(tr '\n' ' ' <<<"$paths")"
        writes=$(grep -E 'O_WRONLY|O_RDWR|O_CREAT|^[0-9]+ +(unlink|unlinkat|rename|renameat2?|mkdir|mkdirat|rmdir|link|linkat|symlink|symlinkat|chmod|fchmodat|utimensat)\(' "$work/trace")
        [[ -z $writes ]] && ok "$program: the helper writes nothing" || fail "$program: the helper writes: $writes"
    done
else
    echo "SKIP what the helper touches: strace is not installed (scripts/ensure-packages)"
fi

# The examples: each command line of the README's indented blocks and the manual pages'
# EXAMPLES whose program is one of ours, with its & in quotes or after a backslash
# (`cd site && flag 42` has the shell's && only).
unquoted=$(python3 - "$source" <<'PY2'
import pathlib, re, sys
source = pathlib.Path(sys.argv[1])
ours = {"flag", "kvt", "kelmor-send", "trendal", "kvt-receive"}
def commands():
    for line in (source / "README.md").read_text().splitlines():
        if line.startswith("    "):
            yield "README.md", line.strip()
    for page in sorted((source / "man").glob("*.1*")):
        inside = False
        for line in page.read_text().splitlines():
            if line.startswith(".SH"):
                inside = line.strip() == ".SH EXAMPLES"
            elif inside and not line.startswith("."):
                yield page.name, line.replace("\\(aq", "'").replace("\\e", "\\").replace("\\-", "-").strip()
for where, line in commands():
    for command in re.split(r"&&|;|\|", line):
        words = command.split()
        while words and re.match(r"^[A-Z_]+=", words[0]):
            words.pop(0)
        if not words or words[0].rsplit("/", 1)[-1] not in ours:
            continue
        bare = re.sub(r"'[^']*'|\\.", "", command)
        if "&" in bare:
            print(f"{where}: {line}")
PY2
)
[[ -z $unquoted ]] && ok "the examples quote every & of a traffic name" ||
    fail "examples with a bare &:"$'\n'"$unquoted"

e2e_done
