# Tests of the output stage (filled in with it).
