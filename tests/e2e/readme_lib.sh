# The README's own commands, as printed there, for the tests that run them on a build
# folder and a prefix of their own. Sourced.

# readme_install SOURCE BUILD PREFIX: the install line of "Installing", without sudo, on
# BUILD and into PREFIX.
readme_install() {
    local line
    line=$(grep -m 1 -E '^    (sudo )?cmake --install build' "$1/README.md" | sed -E 's/^ +(sudo )?//')
    [[ -n $line ]] || { echo "the README has no install line" >&2; return 1; }
    line=${line/ build / "$2" }
    printf '%s\n' "${line//\/usr\/local/"$3"}"
}

# readme_uninstall SOURCE BUILD: the commands of "Uninstalling", without sudo, on BUILD.
# They take every path from the lists in the build folder, so that they remove what was
# installed wherever that was: commands that name a folder of their own are refused
# here, never run.
readme_uninstall() {
    local commands
    commands=$(awk '/^### Uninstalling/ { on = 1; next } on && /^#/ { exit }
        on && /^    / { sub(/^    /, ""); print }' "$1/README.md")
    if [[ $(grep -c . <<<"$commands") -ne 2 ]]; then
        echo "the README's uninstalling is not two commands: $commands" >&2
        return 1
    fi
    if grep -q ' /' <<<"$commands"; then
        echo "the README's uninstalling names paths of its own: $commands" >&2
        return 1
    fi
    sed -e 's/sudo //' -e "s|build/|$2/|g" <<<"$commands"
}
