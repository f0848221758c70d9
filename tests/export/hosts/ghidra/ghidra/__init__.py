# Stand-in package of Ghidra's Java classes for the script tests.
