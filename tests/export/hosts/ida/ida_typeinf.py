# Stand-in for IDA's ida_typeinf: parses the one structure declaration the
# script gives (members "type name;") and records what is applied where.
import re

from quiva_record import record

HTI_DCL = 0x0004
PT_SIL = 0x0001
TINFO_DEFINITE = 0x0001
_declared = {}


def parse_decls(til, text, printer, flags):
    match = re.match(r"^struct (\w+) \{((?: [^;{}]+;)*) \};$", text)
    if not match:
        record("parse_error", text)
        return 1
    members = []
    for member in match.group(2).split(";")[:-1]:
        kind, name = member.strip().rsplit(" ", 1)
        members.append([name, kind.strip()])
    _declared[match.group(1)] = members
    record("struct", match.group(1), members)
    return 0


class tinfo_t(object):
    def __init__(self):
        self.name = None

    def get_named_type(self, til, name):
        if name not in _declared:
            return False
        self.name = name
        return True


def apply_tinfo(ea, tif, flags):
    record("apply_tinfo", ea, tif.name)
    return tif.name is not None


# A function prototype as IDA reads one: a return type, a calling convention,
# a name, an optional return location, and parameters each "type name" with
# an optional register location; anything else fails as IDA's parser would.
_PROTOTYPE = re.compile(
    r"^(int|void|void \*|__int64|float|double|HRESULT) ?"
    r"(__usercall|__userpurge|__stdcall|__cdecl|__pascal) "
    r"(\w+)(@<(?:eax|edx:eax|st0)>)?\((void|(?:(?:int|void \*|__int64|float|double) ?\w+"
    r"(?:@<(?:eax|edx|ecx)>)?(?:, )?)+)\);$")


def parse_decl(tif, til, decl, flags):
    if not _PROTOTYPE.match(decl):
        record("parse_error", decl)
        return None
    record("parse_decl", decl, flags)
    tif.name = decl
    return ""
