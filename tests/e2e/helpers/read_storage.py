#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# Reads the app origin's local storage database straight from a data folder and
# prints {"integrity": <sqlite integrity_check>, "items": {key: value}} as JSON.
# Usage: read_storage.py <data folder>   (<XDG data home>/com.fokusari.dev)
import glob
import json
import os
import sqlite3
import sys

files = glob.glob(os.path.join(sys.argv[1], "localstorage", "*.localstorage"))
if len(files) != 1:
    sys.exit(f"expected one local storage database, found {files}")
database = sqlite3.connect(files[0])
integrity = database.execute("PRAGMA integrity_check").fetchone()[0]
# WebKit stores each value as UTF-16 text.
items = {key: bytes(value).decode("utf-16-le") for key, value in database.execute("SELECT key, value FROM ItemTable")}
print(json.dumps({"integrity": integrity, "items": items}))
