# Runs an IDAPython script against the stand-in modules beside this file and
# writes the calls it made as JSON: run_script.py SCRIPT OUT.json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quiva_record  # noqa: E402

with open(sys.argv[1]) as source:
    code = compile(source.read(), sys.argv[1], "exec")
exec(code, {"__name__": "__main__"})
quiva_record.dump(sys.argv[2])
