# Stand-in for the Ghidra data types the script uses.


class _Builtin(object):
    def __init__(self, name, length):
        self.name = name
        self.length = length

    def getLength(self):
        return self.length


class Pointer32DataType(object):
    dataType = _Builtin("pointer32", 4)


class UnsignedIntegerDataType(object):
    dataType = _Builtin("uint", 4)


class Pointer64DataType(object):
    dataType = _Builtin("pointer64", 8)


class UnsignedLongLongDataType(object):
    dataType = _Builtin("ulonglong", 8)


class DataTypeConflictHandler(object):
    REPLACE_HANDLER = "replace"


class StructureDataType(object):
    def __init__(self, name, length):
        self.name = name
        self.fields = []

    def add(self, data_type, length, name, comment):
        self.fields.append([name, data_type.name, length])

    def getLength(self):
        return sum(field[2] for field in self.fields)


class IntegerDataType(object):
    dataType = _Builtin("int", 4)


class PointerDataType(object):
    dataType = _Builtin("pointer", 4)


class LongLongDataType(object):
    dataType = _Builtin("longlong", 8)


class FloatDataType(object):
    dataType = _Builtin("float", 4)


class DoubleDataType(object):
    dataType = _Builtin("double", 8)


class VoidDataType(object):
    dataType = _Builtin("void", 0)
