# The Windows package: filled in with the ZIP.
