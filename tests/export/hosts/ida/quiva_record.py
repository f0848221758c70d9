# The calls the stand-in IDA modules received, in order, as JSON-ready lists.
import json

CALLS = []


def record(*args):
    CALLS.append(list(args))


def dump(path):
    with open(path, "w") as out:
        json.dump(CALLS, out)
