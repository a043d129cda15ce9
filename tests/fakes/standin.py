#!/usr/bin/python3
"""Recording stand-in for a program that is not on this machine (or must not really run).

Linked under each program name it replaces (powershell, osascript, xdg-open, ...) into a folder
that tests put first on PATH. Every call appends one JSON line to the file named by
KIVO_STANDIN_RECORD:
    {"name": "powershell", "argv": ["powershell", "-Command", "..."], "path": "/tmp/.../powershell",
     "stdin": "...", "env": {...}, "cwd": "/..."}
and answers from the JSON scenario file named by KIVO_STANDIN_SCENARIO (when set and present):
    {"powershell": [rule, ...], "*": [rule, ...]}
A rule (every key optional):
    "args": ["-Command", "x"]     matches only these arguments exactly (argv without the name)
    "contains": ["Get-Volume"]    matches only when each text occurs in some argument
    "stdin_contains": "text"      matches only when the text occurs in the standard input
    "call": 2                     matches only the 2nd call of this program name (counted from 1)
    "stdout": "...", "stderr": "...", "exit": 0, "delay_ms": 0
    "read_stdin": true            false: leave standard input unread
The first matching rule of the name answers, then the rules of "*"; without one the program
prints nothing and exits 0. The absolute interpreter path keeps a stand-in named python3 from
calling itself.
"""

import fcntl
import json
import os
import sys
import time


def load_scenario():
    path = os.environ.get("KIVO_STANDIN_SCENARIO")
    if not path or not os.path.exists(path):
        return {}
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def matches(rule, args, stdin_text, call):
    if "args" in rule and rule["args"] != args:
        return False
    for text in rule.get("contains", []):
        if not any(text in arg for arg in args):
            return False
    if "stdin_contains" in rule and rule["stdin_contains"] not in stdin_text:
        return False
    if "call" in rule and rule["call"] != call:
        return False
    return True


def main():
    name = os.path.basename(sys.argv[0])
    args = sys.argv[1:]
    scenario = load_scenario()
    rules = scenario.get(name, []) + scenario.get("*", [])

    # Standard input is read before any rule is chosen, unless every rule of this name leaves
    # it alone (a caller may keep it open while it waits for the answer).
    read_stdin = not rules or any(rule.get("read_stdin", True) for rule in rules)
    stdin_text = ""
    if read_stdin and not sys.stdin.isatty():
        stdin_text = sys.stdin.buffer.read().decode("utf-8", errors="replace")

    record_path = os.environ.get("KIVO_STANDIN_RECORD")
    call = 1
    if record_path:
        with open(record_path, "a+", encoding="utf-8") as record:
            fcntl.flock(record, fcntl.LOCK_EX)
            record.seek(0)
            call += sum(1 for line in record if line.strip() and json.loads(line)["name"] == name)
            entry = {
                "name": name,
                "argv": [name] + args,
                "path": sys.argv[0],
                "stdin": stdin_text,
                "env": dict(os.environ),
                "cwd": os.getcwd(),
            }
            record.write(json.dumps(entry, ensure_ascii=False) + "\n")
            record.flush()
            fcntl.flock(record, fcntl.LOCK_UN)

    rule = next((r for r in rules if matches(r, args, stdin_text, call)), {})
    if rule.get("delay_ms"):
        time.sleep(rule["delay_ms"] / 1000.0)
    sys.stdout.buffer.write(rule.get("stdout", "").encode("utf-8"))
    sys.stderr.buffer.write(rule.get("stderr", "").encode("utf-8"))
    sys.stdout.flush()
    sys.stderr.flush()
    return int(rule.get("exit", 0))


if __name__ == "__main__":
    sys.exit(main())
