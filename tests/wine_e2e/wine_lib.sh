# Shared by the Windows build's end-to-end tests: the end-to-end library of the Linux
# build (tmux, panes, the screen model), with the programs run as .exe files under Wine.
# KEL_BIN_DIR holds the .exe files, KEL_LINUX_BIN_DIR the Linux build's programs
# (model_dump prints the model; the stand-ins make the files), KEL_WINEPREFIX the prefix.
WINE_BIN=${KEL_BIN_DIR:?the Windows build\'s bin folder}
export KEL_BIN_DIR=${KEL_LINUX_BIN_DIR:?the Linux build\'s bin folder}
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/e2e_lib.sh"
WINE_RUN=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../scripts" && pwd)/wine-run
WINE_PREFIX=${KEL_WINEPREFIX:?the Wine prefix}

wine_init() {  # NAME
    for exe in flag.exe kvt.exe key_probe.exe; do
        [[ -f $WINE_BIN/$exe ]] || { echo "FAIL: $WINE_BIN/$exe not built"; exit 1; }
    done
    e2e_init "$1"
}

# The command line that runs one Windows program under Wine with its arguments.
wine_line() {  # PROGRAM.exe ARGS...
    local line="run \"$WINE_RUN\" \"$WINE_PREFIX\" \"$WINE_BIN/$1\""
    shift
    local a
    for a in "$@"; do line+=" $(printf '%q' "$a")"; done
    printf '%s' "$line"
}

# The pane against a model, as the console shows it.
expect_console() {  # WHAT MODEL [SECONDS]
    expect_pane "$1" "$2" "${3:-5}" --cursor --console
}
