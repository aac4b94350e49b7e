# Tests of this command group.
