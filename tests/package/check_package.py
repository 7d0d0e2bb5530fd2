#!/usr/bin/env python3
"""Reads a data package back with Python's csv module and checks it against
the reporting format's rules and the program's own outputs.

check_package.py DIR ZIP IMAGE FIT_CSV PREFIX
  DIR      the package folder
  ZIP      the same package written as a zip
  IMAGE    the memory image it was made from
  FIT_CSV  phylomet-cli fit --model all of the same image
Exit 0 when every check holds, else 1 with one line per failure.
"""
import csv
import io
import math
import os
import re
import sys
import zipfile

NAME = re.compile(r"^[A-Za-z][A-Za-z0-9_-]*$")
UNITS = {
    "area": "cm2", "A": "µmol m-2 s-1", "E": "mmol m-2 s-1", "gsw": "mmol m-2 s-1",
    "Ci": "µmol mol-1", "CO2r": "µmol mol-1", "CO2s": "µmol mol-1", "RHr": "%", "RHs": "%",
    "Tair": "°C", "Tleaf": "°C", "Qin": "µmol m-2 s-1", "Patm": "kPa",
    "PhiCO2i": "mol mol-1", "Rday": "µmol m-2 s-1", "AsatG": "µmol m-2 s-1", "Asat": "µmol m-2 s-1",
    "LCP": "µmol m-2 s-1", "LSP": "µmol m-2 s-1", "Theta": "unitless",
    "date": "YYYY-MM-DD", "time": "HH:MM:SS", "flow_L_min": "L min-1",
}
# Survey column -> (instrument table column, factor).
OPEN_FROM = {
    "area": ("A(cm2)", 1), "flow_L_min": ("V(L/min)", 1), "Patm": ("P(bar)", 100), "Qin": ("PAR(umol/m2/s)", 1),
    "CO2r": ("CO2i(ppm)", 1), "CO2s": ("CO2o(ppm)", 1), "RHr": ("RHi(%)", 1), "RHs": ("RHo(%)", 1),
    "Tair": ("Ta(℃)", 1), "Tleaf": ("Tleaf(℃)", 1), "A": ("Pn(umol/m2/s)", 1), "E": ("Tr(mmol/m2/s)", 1),
    "gsw": ("Gs(mmol/m2/s)", 1), "Ci": ("Ci(ppm)", 1),
}
CLOSED_FROM = {
    "area": ("A(cm2)", 1), "chamber_volume_L": ("V(L)", 1), "Patm": ("P(bar)", 100), "Qin": ("PAR(umol/m2/s)", 1),
    "dt_s": ("Δt(s)", 1), "CO2_start": ("CO2i(ppm)", 1), "CO2_end": ("CO2o(ppm)", 1), "RH_start": ("RHi(%)", 1),
    "RH_end": ("RHo(%)", 1), "Tair": ("Ta(℃)", 1), "A": ("Pn(umol/m2/s)", 1), "E": ("Tr(mmol/m2/s)", 1),
}
# AQ_parameters column -> fit table column.
FIT_FROM = {
    "PhiCO2i": "phi", "PhiCO2i_SE": "phi_se", "Theta": "theta", "Theta_SE": "theta_se", "Rday": "Rd",
    "Rday_SE": "Rd_se", "AsatG": "Amax", "AsatG_SE": "Amax_se", "Asat": "Pnmax", "Asat_SE": "Pnmax_se",
    "LCP": "LCP", "LCP_SE": "LCP_se", "LSP": "LSP", "LSP_SE": "LSP_se", "Ik": "Ik", "beta": "beta",
    "gamma": "gamma", "Isat": "Isat", "R2": "R2", "AICc": "AICc",
}

failures = []


def fail(text):
    failures.append(text)


def read_rows(path):
    with open(path, "rb") as f:
        raw = f.read()
    if not raw.endswith(b"\n"):
        fail(f"{os.path.basename(path)}: no final newline")
    text = raw.decode("utf-8")
    return list(csv.reader(io.StringIO(text, newline="")))


def check_shape(name, rows):
    if not rows:
        fail(f"{name}: empty")
        return
    width = len(rows[0])
    for i, row in enumerate(rows):
        if not row:
            fail(f"{name}: row {i + 1} empty")
        elif len(row) != width:
            fail(f"{name}: row {i + 1} has {len(row)} cells, the header {width}")
        for j, cell in enumerate(row):
            if cell == "":
                fail(f"{name}: row {i + 1} cell {j + 1} empty")


def as_number(text):
    if text == "-9999":
        return None
    try:
        return float(text)
    except ValueError:
        fail(f"{text!r} is no number")
        return None


def decimals(cell):
    return len(cell.split(".")[1]) if "." in cell else 0


def check_values(name, rows, table, mapping):
    head = rows[0]
    thead = table[0]
    data = rows[1:]
    tdata = [r for r in table[1:] if r and r[0].strip()]
    if len(data) != len(tdata):
        fail(f"{name}: {len(data)} rows, the instrument's table {len(tdata)}")
        return
    for i, (row, trow) in enumerate(zip(data, tdata)):
        cells = dict(zip(head, row))
        tcells = dict(zip(thead, trow))
        if cells["sample_name"] + "%04d" % int(cells["record"]) != tcells["文件名"]:
            fail(f"{name} row {i + 2}: {cells['sample_name']} {cells['record']} is not {tcells['文件名']}")
        when = cells["date"].replace("-", "/") + "  " + cells["time"]
        if when != tcells["时间日期"]:
            fail(f"{name} row {i + 2}: {when} is not {tcells['时间日期']}")
        for col, (tcol, factor) in mapping.items():
            got, want = as_number(cells[col]), tcells[tcol].strip()
            if want == "":
                if got is not None:
                    fail(f"{name} row {i + 2} {col}: {got}, the table has none")
                continue
            if got is None:
                fail(f"{name} row {i + 2} {col}: missing, the table has {want}")
                continue
            tolerance = 0.5 * 10 ** -decimals(want) * factor + 1e-6 * abs(got)
            if abs(got - float(want) * factor) > tolerance:
                fail(f"{name} row {i + 2} {col}: {got} is not {want} x {factor}")


def main():
    folder, zip_path, image, fit_csv, prefix = sys.argv[1:6]
    files = sorted(os.listdir(folder))
    for f in files:
        stem = f.rsplit(".", 1)[0]
        if f != "README.txt" and (not f.startswith(prefix + "_") or not NAME.match(stem)):
            fail(f"file name {f} breaks the naming rule")

    def path(stem):
        return os.path.join(folder, f"{prefix}_{stem}.csv")

    data_tables = ["survey", "AQ_curves", "AQ_parameters", "closed_path"]
    tables = {}
    for stem in data_tables:
        rows = read_rows(path(stem))
        tables[stem] = rows
        check_shape(stem, rows)
        for col in rows[0]:
            if not NAME.match(col):
                fail(f"{stem}: column {col!r} breaks the naming rule")
        dd = read_rows(path(stem + "_dd"))
        check_shape(stem + "_dd", dd)
        if dd[0] != ["Column_or_Row_Name", "Unit", "Definition", "Data_Type"]:
            fail(f"{stem}_dd: header {dd[0]}")
        described = {r[0]: r[1] for r in dd[1:]}
        if [r[0] for r in dd[1:]] != rows[0]:
            fail(f"{stem}_dd: rows {[r[0] for r in dd[1:]]} are not the columns {rows[0]}")
        for col in rows[0]:
            if not described.get(col):
                fail(f"{stem}: column {col} has no unit in its dictionary")
            elif col in UNITS and described[col] != UNITS[col]:
                fail(f"{stem}: unit of {col} is {described[col]!r}, not {UNITS[col]!r}")
    for stem in ["flmd", "instrument", "methods_survey", "methods_AQ_curves", "methods_AQ_parameters"]:
        check_shape(stem, read_rows(path(stem)))

    # The records against the instrument's own table, as the program saves it.
    def table_of(stem):
        with open(os.path.join(folder, f"{prefix}_{stem}.csv"), "rb") as f:
            return list(csv.reader(io.StringIO(f.read().decode("gbk"), newline="")))
    check_values("survey", tables["survey"], table_of("instrument_output"), OPEN_FROM)
    check_values("closed_path", tables["closed_path"], table_of("instrument_output_closed_path"), CLOSED_FROM)

    # Every curve row is a survey record with its curve and left_out cells.
    survey = {(r[0], r[1]): r for r in tables["survey"][1:]}
    for r in tables["AQ_curves"][1:]:
        if survey.get((r[1], r[2])) != r[1:-1]:
            fail(f"AQ_curves: {r[1]} {r[2]} differs from the survey")
        if r[-1] not in ("0", "1"):
            fail(f"AQ_curves: left_out {r[-1]}")

    # The parameters against phylomet-cli fit of the same records.
    with open(fit_csv, newline="", encoding="utf-8") as f:
        fits = list(csv.DictReader(f))
    params = tables["AQ_parameters"]
    head = params[0]
    got = [dict(zip(head, r)) for r in params[1:]]
    if len(got) != len(fits):
        fail(f"AQ_parameters: {len(got)} rows, the fit table {len(fits)}")
    for p, f in zip(got, fits):
        if (p["curve"], p["model"]) != (f["name"], f["model"]):
            fail(f"AQ_parameters: {p['curve']} {p['model']} where the fit has {f['name']} {f['model']}")
            continue
        if int(p["n_points"]) != int(f["n"]):
            fail(f"AQ_parameters {p['curve']} {p['model']}: n_points {p['n_points']}, fit n {f['n']}")
        for col, fcol in FIT_FROM.items():
            a, b = as_number(p[col]), f[fcol]
            if b == "":
                if a is not None:
                    fail(f"AQ_parameters {p['curve']} {p['model']} {col}: {a}, the fit has none")
            elif a is None or not math.isclose(a, float(b), rel_tol=1e-6, abs_tol=1e-9):
                fail(f"AQ_parameters {p['curve']} {p['model']} {col}: {a}, the fit {b}")
        patm = as_number(p["Patm"])
        if patm is None or not 50 < patm < 120:
            fail(f"AQ_parameters {p['curve']}: Patm {p['Patm']} is no pressure in kPa")

    # The file-level metadata lists every file and no other.
    flmd = read_rows(path("flmd"))
    listed = sorted(r[0] for r in flmd[1:])
    if listed != files:
        fail(f"flmd lists {listed}, the folder holds {files}")
    for r in flmd[1:]:
        if r[0].endswith(".csv") and "UTC" in r[7] and "+08:00" not in r[7]:
            fail(f"flmd: {r[0]} notes {r[7]!r} without the offset given")

    with open(image, "rb") as a, open(os.path.join(folder, f"{prefix}_instrument_output.bin"), "rb") as b:
        if a.read() != b.read():
            fail("instrument_output.bin differs from the image")

    with zipfile.ZipFile(zip_path) as z:
        names = sorted(z.namelist())
        if names != files:
            fail(f"zip holds {names}, the folder {files}")
        for n in names:
            with open(os.path.join(folder, n), "rb") as f:
                if z.read(n) != f.read():
                    fail(f"zip: {n} differs from the folder's")

    for line in failures[:60]:
        print(line)
    if len(failures) > 60:
        print(f"... {len(failures) - 60} more")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
