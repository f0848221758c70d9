# Stand-in for IDA's ida_name: records set_name with its flags.
from quiva_record import record

SN_NOCHECK = 0x01
SN_NOWARN = 0x100
SN_FORCE = 0x800


def set_name(ea, name, flags=0):
    record("set_name", ea, name, flags)
    return True
