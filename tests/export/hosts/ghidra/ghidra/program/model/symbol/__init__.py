# Stand-in for Ghidra's SourceType.


class SourceType(object):
    USER_DEFINED = "USER_DEFINED"
    ANALYSIS = "ANALYSIS"
