# The Linux host: host/, the POSIX family's host/posix, and its own host/linux.
set(KEL_HOST_FAMILY posix)
