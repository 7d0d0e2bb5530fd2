#!/usr/bin/env python3
"""Reads a workbook back with openpyxl and holds each sheet against the CSV
the program writes of the same table: check_workbook.py BOOK SHEET=CSV ...
(the sheets in order; a sheet named with a trailing '#' has its number
formats held against the CSV's decimals). Exit 77 without openpyxl."""
import csv
import datetime
import re
import sys

try:
    import openpyxl
except ImportError:
    print("python3-openpyxl is not installed")
    sys.exit(77)

TEXT_COLUMNS = {"文件名", "测量方式", "name", "mode", "model", "status", "stage", "file",
                "beyond_PAR", "photoinhibition", "best", "left_out"}
# The table's own form, or the UTF-8 export's.
TABLE_TIME = re.compile(r"^(\d{4})[/-](\d\d)[/-](\d\d)(?:  | )(\d\d):(\d\d):(\d\d)$")
CLOCK = re.compile(r"^(\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)\.(\d{3})[+-]\d\d:\d\d$")
DAY = re.compile(r"^(\d{4})-(\d\d)-(\d\d)$")
NUMBER = re.compile(r"^-?\d+(\.(\d+))?([eE][-+]?\d+)?$")

problems = []


def say(where, what):
    problems.append(f"{where}: {what}")


def expected_time(text):
    m = TABLE_TIME.match(text)
    if m:
        return datetime.datetime(*map(int, m.groups()))
    m = CLOCK.match(text)
    if m:
        g = list(map(int, m.groups()))
        return datetime.datetime(*g[:6], g[6] * 1000)
    m = DAY.match(text)
    if m:
        return datetime.datetime(*map(int, m.groups()))
    return None


def shown_width(value, fmt):
    if isinstance(value, str):
        return sum(2 if ord(ch) >= 0x1100 else 1 for ch in value)
    if isinstance(value, datetime.datetime):
        return len(fmt)
    if "E" in fmt:
        return len(fmt)
    decimals = len(fmt.split(".")[1]) if "." in fmt else 0
    return len(f"{value:.{decimals}f}")


def check_sheet(ws, csv_path, formats):
    with open(csv_path, encoding="utf-8-sig", newline="") as f:
        rows = [r for r in csv.reader(f) if any(c.strip() for c in r)]
    header, body = rows[0], rows[1:]
    # The table's blank columns (" ") hold nothing: the sheet leaves them out.
    kept = [c for c in range(len(header)) if any(c < len(r) and r[c].strip() for r in body)]
    name = ws.title
    if ws.freeze_panes != "A2":
        say(name, f"header not frozen ({ws.freeze_panes})")
    if ws.max_column != len(kept):
        say(name, f"{ws.max_column} columns, the CSV has {len(kept)} that hold anything")
    if ws.max_row != len(body) + 1:
        say(name, f"{ws.max_row} rows, expected the header and {len(body)}")
    sheet_rows = list(ws.iter_rows(min_row=1, max_row=ws.max_row))
    for i, c in enumerate(kept):
        got = sheet_rows[0][i].value if i < len(sheet_rows[0]) else None
        want = header[c]
        if got != want and not (isinstance(got, str) and got.startswith(want + "(") and got.endswith(")")):
            say(name, f"header {i + 1} is {got!r}, expected {want!r}")
    widths = {}
    for r, line in enumerate(body):
        cells = sheet_rows[r + 1] if r + 1 < len(sheet_rows) else ()
        for i, c in enumerate(kept):
            where = f"{name}!{openpyxl.utils.get_column_letter(i + 1)}{r + 2}"
            cell = cells[i] if i < len(cells) else None
            got = cell.value if cell is not None else None
            text = line[c] if c < len(line) else ""
            if not text.strip():
                if got is not None:
                    say(where, f"{got!r} where the CSV is empty")
                continue
            when = expected_time(text)
            if header[c] in TEXT_COLUMNS or (when is None and not NUMBER.match(text)):
                if got != text:
                    say(where, f"{got!r}, expected the text {text!r}")
            elif when is not None:
                if not isinstance(got, datetime.datetime) or abs((got - when).total_seconds()) > 0.0005:
                    say(where, f"{got!r}, expected the date-time {when}")
            else:
                want = float(text)
                if isinstance(got, bool) or not isinstance(got, (int, float)) or abs(got - want) > 1e-9 * max(1, abs(want)):
                    say(where, f"{got!r}, expected the number {text}")
                m = NUMBER.match(text)
                fmt = "0" if not m.group(2) else "0." + "0" * len(m.group(2))
                if formats and cell.number_format != fmt:
                    say(where, f"number format {cell.number_format!r}, expected {fmt!r}")
            if got is not None and cell is not None:
                widths[i] = max(widths.get(i, 0), shown_width(got, cell.number_format))
    for i, w in widths.items():
        letter = openpyxl.utils.get_column_letter(i + 1)
        dim = ws.column_dimensions[letter].width if letter in ws.column_dimensions else None
        if dim is None or dim < w:
            say(f"{name}!{letter}", f"width {dim}, narrower than its widest cell ({w})")


def main():
    book = openpyxl.load_workbook(sys.argv[1])
    pairs = [a.split("=", 1) for a in sys.argv[2:]]
    names = [n.rstrip("#") for n, _ in pairs]
    if book.sheetnames != names:
        say("workbook", f"sheets {book.sheetnames}, expected {names}")
    else:
        for n, path in pairs:
            check_sheet(book[n.rstrip("#")], path, n.endswith("#"))
    for p in problems[:40]:
        print(p)
    if len(problems) > 40:
        print(f"... and {len(problems) - 40} more")
    return 1 if problems else 0


sys.exit(main())
