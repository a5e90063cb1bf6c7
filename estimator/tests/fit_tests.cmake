# Tests of the input, estimation and fit-report stages (filled in with them).
