#!/usr/bin/env bash
# Links on the way to a file, as the real programs meet them: in a shared parent (mode
# 1777) of the site's own tfc/ and exch/, whose FLG.PRM names TFC and EXCH, another user
# plants a link TFC to a folder that only root may read. Root's kvt ships nothing out of
# it and flag writes nothing into it (the link is refused as a link at the last part of a
# name is); root's own link there, and another user's in a directory that is not both
# sticky and world-writable, are followed as before; a directory on the way that may be
# searched but not read (a drop box) is still written into. The planting user is one
# made for the test, so the test runs only as root (skipped with a message otherwise).
source "$(dirname "$0")/e2e_lib.sh"
source "$(dirname "$0")/test_user.sh"
e2e_init directory_links
umask 022
chmod 755 "$ROOT"
make_test_user || { e2e_done; exit 0; }

report='in line No line number in module FLAG     at address [0-9A-F]{4}:[0-9A-F]{4}$'
message=$'DE STATION\r\nTEXT\r\nNNNN\r\n'
traffic=$'*** \r\nDE STATION\r\nTEXT\r\n\r\n\r\n\r\n\r\nNNNN\r\n'
secret=$'DE STATION\r\nROOT ONLY\r\n\r\n\r\n\r\n\r\nNNNN\r\n'

# A site whose own directories are tfc/ and exch/ in a parent that everyone may write
# (mode MODE), with FLG.PRM naming them TFC and EXCH; root's folder private/ (0700)
# holds root's traffic file &KE42 (0600).
site_case() {  # NAME MODE
    new_case "$1"
    mv "$SITE/TFC" "$SITE/tfc"
    mv "$SITE/EXCH" "$SITE/exch"
    chmod 755 "$WORK" "$SITE/tfc" "$SITE/exch"
    chmod "$2" "$SITE"
    printf '%s' "$message" >"$SITE/exch/M43.M\$"
    mkdir -m 700 "$WORK/private"
    printf '%s' "$secret" >"$WORK/private/&KE42"
    chmod 600 "$WORK/private/&KE42"
}

contents() { ls -A "$1" | tr '\n' ' '; }
no_root_text_in_site() { ! grep -rqs 'ROOT ONLY' "$SITE"; }

# ---- Another user's link in the shared parent ----

site_case "root's kvt over another user's TFC in a shared parent" 1777
as_test_user ln -s "$WORK/private" "$SITE/TFC"
run_in_site kvt '&KE42'
expect_rc 0
expect_line '^ *TFC\\&KE42$'
expect_that "the diagnostic names the link" grep -q "will not read through ./TFC, another" "$WORK/err"
expect_that "nothing shipped" [ -z "$(contents "$SITE/exch" | sed 's/M43.M\$ //')" ]
expect_that "root's text nowhere in the site" no_root_text_in_site

site_case "root's flag over another user's TFC in a shared parent" 1777
as_test_user ln -s "$WORK/private" "$SITE/TFC"
run_in_site flag 43
expect_rc 255
expect_line "^Path/File access error $report"
expect_that "the diagnostic names the link" grep -q "will not write through ./TFC, another" "$WORK/err"
expect_that "nothing written into root's folder" [ "$(contents "$WORK/private")" == '&KE42 ' ]
expect_that "nothing in the site's own tfc/" [ -z "$(contents "$SITE/tfc")" ]
expect_that "the link as it was" [ "$(readlink "$SITE/TFC")" == "$WORK/private" ]

# ---- Links on the way that the rule follows ----

site_case "root's own TFC in a shared parent" 1777
ln -s "$WORK/private" "$SITE/TFC"
run_in_site flag 43
expect_rc 0
expect_that "flag wrote through it" [ "$(cat "$WORK/private/&KE43")" == "$(printf '%s' "$traffic")" ]
run_in_site kvt '&KE42'
expect_rc 0
expect_that "kvt shipped through it" grep -q 'ROOT ONLY' "$SITE/exch/&KE42.R"

site_case "another user's TFC in a group-writable parent" 2775
chgrp "$TEST_GID" "$SITE"
mkdir -m 755 "$WORK/theirs"
chown "$TEST_UID:$TEST_GID" "$WORK/theirs"
as_test_user ln -s "$WORK/theirs" "$SITE/TFC"
run_in_site flag 43
expect_rc 0
expect_that "flag wrote through it" [ "$(cat "$WORK/theirs/&KE43")" == "$(printf '%s' "$traffic")" ]

# ---- A drop box on the way ----

site_case "the test user's flag into a drop box below one it may only search" 1777
# FLG.PRM names BOX\TFC: BOX may be searched, not read; BOX/TFC written, not read.
printf 'C:\\TRENDAL\r\nBOX\\TFC\r\nEXCH\r\n' >"$SITE/FLG.PRM"
mkdir -m 711 "$SITE/BOX"
mkdir -m 733 "$SITE/BOX/TFC"
chmod 644 "$SITE/exch/M43.M\$"
AS=$TEST_UID AS_GID=$TEST_GID run_in_site flag 43
expect_rc 0
expect_that "the traffic file written" \
    [ "$(cat "$SITE/BOX/TFC/&KE43")" == "$(printf '%s' "$traffic")" ]
expect_that "owned by the test user" [ "$(stat -c %U "$SITE/BOX/TFC/&KE43")" == "$TEST_USER" ]
expect_that "no temporary file" [ "$(contents "$SITE/BOX/TFC")" == '&KE43 ' ]

e2e_done
