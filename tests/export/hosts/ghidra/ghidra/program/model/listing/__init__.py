# Stand-in for the Ghidra listing classes the script's custom storage uses:
# each value describes itself as [name, type, storage].


class Function(object):
    class FunctionUpdateType(object):
        CUSTOM_STORAGE = "CUSTOM_STORAGE"
        DYNAMIC_STORAGE_ALL_PARAMS = "DYNAMIC_STORAGE_ALL_PARAMS"


class VariableStorage(object):
    def __init__(self, program, *where):
        if len(where) == 2 and isinstance(where[0], int) and isinstance(where[1], int):
            self.where = ["stack", where[0], where[1]]
        else:
            self.where = list(where)


class ParameterImpl(object):
    def __init__(self, name, data_type, storage, program):
        self.value = [name, data_type.name, storage.where]


class ReturnParameterImpl(object):
    def __init__(self, data_type, storage_or_program, program=None):
        where = storage_or_program.where if program is not None else []
        self.value = [data_type.name, where]
