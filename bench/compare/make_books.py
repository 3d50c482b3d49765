#!/usr/bin/env python3
"""Writes one expense book in two forms from one generator: a Tallovan data directory
(entries/<yyyy-MM-dd>.json, two-space JSON as Tallovan writes it) and a HomeBank .xhb file with
the same transactions. Usage: make_books.py YEARS OUT_DIR"""
import datetime
import json
import os
import sys

years, out = int(sys.argv[1]), sys.argv[2]
last = datetime.date(2026, 12, 10)
days = [last - datetime.timedelta(days=d) for d in range(365 * years)]
os.makedirs(os.path.join(out, "tallovan", "entries"), exist_ok=True)
for sub in ("sheets", "cashbook"):
    os.makedirs(os.path.join(out, "tallovan", sub), exist_ok=True)


def items(seed):
    return [{"itemName": f"Groceries and sundries {i}", "price": 100 + seed % 50 + i, "time": "09:05 PM"}
            for i in range(10)]


ops = []
for seed, day in enumerate(days):
    key = day.isoformat()
    doc = {"date": key, "items": items(seed)}
    with open(os.path.join(out, "tallovan", "entries", key + ".json"), "w", encoding="utf-8") as f:
        f.write(json.dumps(doc, indent=2, ensure_ascii=False))
    for it in doc["items"]:
        ops.append((day.toordinal(), it["price"], it["itemName"]))

ops.sort()
with open(os.path.join(out, "book.xhb"), "w", encoding="utf-8") as f:
    f.write('<?xml version="1.0"?>\n<homebank v="1.3" d="050600">\n')
    f.write('<properties title="Bench" curr="1" auto_smode="1" auto_weekday="1"/>\n')
    f.write('<cur key="1" flags="0" iso="INR" name="Indian rupee" symb="Rs" syrp="0" dchar="." gchar=","'
            ' frac="2" rate="0" mdate="0"/>\n')
    f.write('<account key="1" pos="1" type="1" curr="1" name="Cash" initial="0" minimum="0"/>\n')
    for ordinal, price, name in ops:
        f.write(f'<ope date="{ordinal}" amount="-{price}" account="1" paymode="0" wording="{name}"/>\n')
    f.write('</homebank>\n')
