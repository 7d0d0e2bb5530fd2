// A full instrument memory for the benchmarks: 131,072 open-path records
// (8 MiB) with the values of the built-in sample, numbered on.
#pragma once

#include <QByteArray>

namespace bench {

inline constexpr int kFullRecords = 131072;

QByteArray fullMemory();
// The benchmarks' QApplication, made on first use.
void ensureApplication();
// Resident set now and its peak since the last resetPeakRss(), in bytes.
long long currentRss();
long long peakRss();
void resetPeakRss();

}  // namespace bench
