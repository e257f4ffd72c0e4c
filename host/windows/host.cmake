# The Windows console host: host/ and its own host/windows, of no family.
set(KEL_HOST_FAMILY "")
