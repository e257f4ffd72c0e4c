#!/usr/bin/env bash
# The site on an SMB share: a Samba server on the loopback address, mounted through
# FUSE's SMB client (smbnetfs). A lone flag 42 and a lone kvt '&KE43' end with 0 and
# nothing on standard error, publish their files as on a local disk and leave no
# temporary file. Skipped where FUSE or the server cannot run; share_lib.sh tells how
# to run one case by hand.
source "$(dirname "$0")/e2e_lib.sh"
source "$(dirname "$0")/test_user.sh"
source "$(dirname "$0")/share_lib.sh"
share_init smbnetfs "$@"
start_smb_share
share_shell

lone_flag_case
lone_kvt_case

e2e_done
