# Stand-in for IDA's ida_funcs.
from quiva_record import record

BADADDR = 0xFFFFFFFF


def add_func(ea, end=BADADDR):
    record("add_func", ea)
    return True
