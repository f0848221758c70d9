# Runs a Ghidra script against a recording stand-in of the flat API, under
# Python 3 or Jython 2.7, and writes the calls as JSON:
#   run_script.py SCRIPT OUT.json
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

CALLS = []
FUNCTIONS = {}


class Address(object):
    def __init__(self, offset):
        self.offset = offset

    def add(self, delta):
        return Address(self.offset + delta)


class Function(object):
    def __init__(self, offset):
        self.offset = offset

    def setName(self, name, source):
        CALLS.append(["rename", self.offset, name, source])

    def setCustomVariableStorage(self, custom):
        CALLS.append(["custom_storage", self.offset, custom])

    def updateFunction(self, convention, returned, parameters, update, force, source):
        CALLS.append(["signature", self.offset, convention, returned.value,
                      [p.value for p in parameters], update, force, source])


class DataTypeManager(object):
    def addDataType(self, data_type, handler):
        CALLS.append(["struct", data_type.name, data_type.fields, handler])
        return data_type


class Program(object):
    def getDataTypeManager(self):
        return DataTypeManager()

    def getRegister(self, name):
        return name


def toAddr(offset):
    return Address(offset)


def createLabel(at, name, primary):
    CALLS.append(["label", at.offset, name, primary])


def clearListing(start, end):
    CALLS.append(["clear", start.offset, end.offset])


def createData(at, data_type):
    CALLS.append(["data", at.offset, data_type.name])


def disassemble(at):
    CALLS.append(["disassemble", at.offset])
    return True


def getFunctionAt(at):
    return FUNCTIONS.get(at.offset)


def createFunction(at, name):
    CALLS.append(["function", at.offset, name])
    FUNCTIONS[at.offset] = Function(at.offset)
    return FUNCTIONS[at.offset]


def setPlateComment(at, text):
    CALLS.append(["plate", at.offset, text])


def setEOLComment(at, text):
    CALLS.append(["eol", at.offset, text])


scope = {"__name__": "__main__", "currentProgram": Program()}
for name in ("toAddr", "createLabel", "clearListing", "createData", "disassemble",
             "getFunctionAt", "createFunction", "setPlateComment", "setEOLComment"):
    scope[name] = globals()[name]
source = open(sys.argv[1]).read()
exec(compile(source, sys.argv[1], "exec"), scope)
out = open(sys.argv[2], "w")
json.dump(CALLS, out)
out.close()
