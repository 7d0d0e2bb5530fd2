/*
 * Writes a session log as CSV, one row per frame. saveSessionLog calls saveFrameCsv, which sends
 * the head and then the rows to the sink in chunks. The head and the rows are built separately but
 * must agree cell for cell: four leading cells, the fields in kColumns order, the calibration
 * signal, then the verdict. A value a frame lacks leaves its cell empty, so the columns never
 * shift.
 */
#include "session/frame_csv.h"
#include "common/output_file.h"

#include "common/number_format.h"

#include <QString>
#include <cmath>
#include <cstdlib>

namespace session {

using online::Field;

namespace {

// The pattern is used only when whole is false; whole values are rounded to an integer instead.
struct Column {
  const char* header;  // ASCII with the unit, the same in every language
  common::Pattern pattern;
  bool whole;  // a whole number, as the page shows it
};

// In the order of online::Field. In the closed path the reference and sample
// columns hold the start and end gas; in calibration the sample column holds
// the analyser's CO2 and the reference one its raw signal, which goes to a
// column of its own.
const Column kColumns[online::kFieldCount] = {
    {"timer_s", {}, true},
    {"flow_L_per_min", common::kP0_00, false},
    {"chamber_volume_L", common::kP0_00, false},
    {"leaf_area_cm2", common::kP0_00, false},
    {"pressure_bar", common::kP0_000, false},
    {"PAR_umol_m2_s", {}, true},
    {"air_temp_C", common::kP0_0, false},
    {"leaf_temp_C", common::kP0_0, false},
    {"CO2_ref_ppm", {}, true},
    {"CO2_sample_ppm", {}, true},
    {"RH_ref_pct", common::kP0_0, false},
    {"RH_sample_pct", common::kP0_0, false},
    {"Pn_umol_m2_s", common::kP0_00, false},
    {"Tr_mmol_m2_s", common::kP0_00, false},
    {"Gs_mmol_m2_s", common::kP0_00, false},
    {"Ci_ppm", common::kP0_0, false},
};

// The stability verdict's columns: of the open-path gas stage at each of its
// frames, and frozen with each open-path result.
const char* const kVerdictHead = "stable,verdict_held_s";
// Per quantity, in the order of online::Quantity.
const char* const kQuantityHeads[online::kQuantityCount][2] = {
    {"CO2_sample_slope_ppm_per_min", "CO2_sample_sd_ppm"},
    {"dCO2_slope_ppm_per_min", "dCO2_sd_ppm"},
    {"RH_sample_slope_pct_per_min", "RH_sample_sd_pct"},
};

const QByteArray kPoint = QByteArrayLiteral(".");

// Starts with the comma that ends the cell before it. Without a verdict it still writes two empty
// cells and two more per quantity, to match the head.
void appendVerdict(QByteArray& out, const std::optional<online::StageVerdict>& v) {
  if (!v) {
    out += ",,";
    for (int q = 0; q < online::kQuantityCount; ++q) out += ",,";
    return;
  }
  out += v->stable ? ",1," : ",0,";
  common::appendPattern(out, v->heldSeconds, common::kP0_0, kPoint);
  for (const online::Verdict& each : v->of) {
    out += ',';
    // With too few samples the slope and deviation stay empty, so they cannot be mistaken for a
    // measured zero.
    if (each.stats.enough) common::appendPattern(out, each.stats.slopePerMinute, common::kP0_00, kPoint);
    out += ',';
    if (each.stats.enough) common::appendPattern(out, each.stats.sd, common::kP0_00, kPoint);
  }
}

}  // namespace

QByteArray clockText(const QDateTime& clock) {
  if (!clock.isValid()) return {};
  const int offset = clock.offsetFromUtc();
  const QDateTime local = clock.toOffsetFromUtc(offset);
  QByteArray out = local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toLatin1();
  // The sign is written apart from the digits: an offset of -12600 s gives 210 minutes, hence
  // "-03:30". Dividing the signed value would put a sign on the minutes and lose it for offsets
  // under an hour.
  const int minutes = std::abs(offset) / 60;
  out += offset < 0 ? '-' : '+';
  out += QByteArray::number(minutes / 60).rightJustified(2, '0');
  out += ':';
  out += QByteArray::number(minutes % 60).rightJustified(2, '0');
  return out;
}

QByteArray frameCsvHead() {
  QByteArray out = QByteArrayLiteral("\xEF\xBB\xBF");
  out += "time_s,clock,stage,file";
  for (const Column& c : kColumns) {
    out += ',';
    out += c.header;
  }
  out += ",calibration_signal,";
  out += kVerdictHead;
  for (const auto& q : kQuantityHeads) {
    out += ',';
    out += q[0];
    out += ',';
    out += q[1];
  }
  out += "\r\n";
  return out;
}

void appendFrameCsvRow(QByteArray& out, const online::LiveFrame& frame) {
  common::appendPattern(out, frame.seconds, common::kP0_000, kPoint);
  out += ',';
  out += clockText(frame.clock);
  out += ',';
  const uint16_t stage = frame.stage();
  out += online::stageKey(stage);
  out += ',';
  download::appendCsvCell(out, frame.fileName.toUtf8());
  const bool calibration = stage == online::StageCalibration;
  for (int i = 0; i < online::kFieldCount; ++i) {
    out += ',';
    // The comma is already out, so the reference cell stays empty and the signal goes to its own
    // column below.
    if (calibration && Field(i) == Field::CO2A) continue;
    const auto v = frame.value(Field(i));
    if (!v) continue;
    // Rounds to the nearest whole number, 399.6 to 400. The cast to unsigned needs a value that is
    // not negative.
    if (kColumns[i].whole) common::appendUnsigned(out, uint64_t(std::llround(*v)));
    else common::appendPattern(out, *v, kColumns[i].pattern, kPoint);
  }
  // Written in every stage, so the signal's column exists outside calibration too.
  out += ',';
  if (calibration)
    if (const auto signal = frame.value(Field::CO2A)) common::appendUnsigned(out, uint64_t(std::llround(*signal)));
  appendVerdict(out, frame.stability);
  out += "\r\n";
}

QString defaultLogName(const online::SessionLog& log, const QDateTime& now) {
  QDateTime start = now;
  // A first frame without a valid clock also falls back to now.
  if (!log.frames().empty() && log.frames().front().clock.isValid()) start = log.frames().front().clock;
  return QStringLiteral("online-") + start.toString(QStringLiteral("yyyy-MM-dd-HHmm")) + QStringLiteral(".csv");
}

common::Failure saveFrameCsv(const online::SessionLog& log, const QByteArray& path) {
  return common::saveFile(path, [&log](const std::function<bool(const char*, qsizetype)>& sink) {
    QByteArray chunk = frameCsvHead();
    for (const online::LiveFrame& f : log.frames()) {
      appendFrameCsvRow(chunk, f);
      // Hands the text on once it reaches 1 MiB (1048576 bytes), so a long session is not held as
      // one string. A sink that returns false ends the save.
      if (chunk.size() >= (1 << 20)) {
        if (!sink(chunk.constData(), chunk.size())) return false;
        chunk.clear();
      }
    }
    // Sends what is left; for an empty log that is the head alone.
    return sink(chunk.constData(), chunk.size());
  });
}

common::Failure saveSessionLog(online::SessionLog& log, const QByteArray& path) {
  const common::Failure r = saveFrameCsv(log, path);
  // A Failure tests true when something went wrong, so a failed save leaves the log unmarked.
  if (!r) log.markSaved();
  return r;
}

}  // namespace session
