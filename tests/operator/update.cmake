# Tests of the update screen, file selection, import and export.
