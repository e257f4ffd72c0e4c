# What every host of the POSIX family has, for what asks for it: the terminal as its
# console (host/posix/terminal.h: the terminal's tests and probes, the end-to-end tests
# in tmux), and POSIX's directory calls (the stand-ins that read and move a site's
# files, the shell's completion).
set(KEL_HOST_TERMINAL ON)
set(KEL_HOST_DIRECTORY_CALLS ON)
