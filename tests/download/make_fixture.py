#!/usr/bin/env python3
"""Writes fixture_memory.bin: a small memory image of the instrument for the
window test (golden_open.csv and golden_closed.csv are its tables)."""
import struct
from pathlib import Path


def record(flags, name, number, when, flow=0, area=0.0, volume=0.0, pressure=0.0, co2i=0, co2o=0, par=0,
           dt=0, rhi=0, rho=0, tleaf=0, ta=0, pn=0.0, tr=0.0, gs=0.0, ci=0.0):
    y, mo, d, h, mi, s = when
    r = struct.pack('<BB8sHHBBBBBB', 0x5A, flags, name, number, y, mo, d, h, mi, s, flow)
    r += struct.pack('<fff', area, volume, pressure)
    r += struct.pack('<HHHHHHHH', co2i, co2o, par, dt, rhi, rho, tleaf, ta)
    r += struct.pack('<ffff', pn, tr, gs, ci)
    assert len(r) == 64
    return r


def skip(mark):
    return bytes([mark]) + b'\xff' * 255


POPLAR = '杨树'.encode('gb2312')
image = b''.join([
    skip(0xA5),
    record(0x10, b'LEAF', 1, (2024, 6, 18, 9, 12, 5), 50, 6.0, 0.0, 1.005, 402, 372, 2000, 0, 452, 551, 262, 250,
           18.62, 3.41, 252.7, 263.4),
    record(0x10, b'LEAF', 2, (2024, 6, 18, 9, 13, 40), 50, 6.0, 0.0, 1.005, 403, 405, 0, 0, 455, 489, 252, 251,
           -1.04, 1.12, 82.5, 412.6),
    # Closed path; the open-path bytes hold values that must not show.
    record(0x20, b'A1', 1, (2024, 6, 18, 9, 25, 30), 77, 6.0, 0.25, 1.003, 401, 360, 1200, 60, 471, 563, 999, 252,
           12.4, 2.87, 1.0, 2.0),
    # Excluded on the instrument.
    record(0x18, b'MAIZE', 3, (2024, 6, 18, 9, 40, 0), 50, 8.0, 0.0, 1.002, 400, 350, 1800, 0, 450, 560, 290, 280,
           30.5, 4.1, 300.0, 150.0),
    # Shown in both tables.
    record(0x30, POPLAR, 12, (2024, 6, 18, 14, 40, 0), 45, 5.5, 0.25, 0.912, 398, 371, 1500, 45, 380, 472, 318, 302,
           15.06, 4.25, 310.2, 240.8),
    skip(0xAA),
    record(0x20, b'A,B', 10000, (2024, 6, 18, 15, 2, 59), 0, 2.5, 1.0, 1.0133, 400, 395, 50, 120, 655, 700, 0,
           65535, 0.125, 0.5, 0.0, 0.0),
])
Path(__file__).with_name('fixture_memory.bin').write_bytes(image)
