# Stand-in for IDA's ida_bytes.
from quiva_record import record

DELIT_SIMPLE = 0


def del_items(ea, flags=0, nbytes=1):
    record("del_items", ea, nbytes)
    return True


def set_cmt(ea, cmt, rptble):
    record("set_cmt", ea, cmt, bool(rptble))
    return True
