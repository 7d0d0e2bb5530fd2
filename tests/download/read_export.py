#!/usr/bin/env python3
"""Reads a table's UTF-8 CSV file with Python's csv module, as pandas and R
take such a file, and prints what a test checks as one JSON object."""
import csv
import datetime
import json
import sys


def main(path):
    with open(path, newline="", encoding="utf-8-sig") as f:
        rows = list(csv.reader(f))
    header, data = rows[0], rows[1:]
    width = len(header)
    empty = [header[i] for i in range(width) if all(i >= len(r) or not r[i].strip() for r in data)]
    bad_times = 0
    for r in data:
        try:
            datetime.datetime.strptime(r[1], "%Y-%m-%d %H:%M:%S")
        except (IndexError, ValueError):
            bad_times += 1
    print(json.dumps({
        "header": header,
        "rows": len(data),
        "widths": sorted({len(r) for r in data}),
        "emptyColumns": empty,
        "badTimes": bad_times,
        "names": [r[0] for r in data],
    }, ensure_ascii=False))


if __name__ == "__main__":
    main(sys.argv[1])
