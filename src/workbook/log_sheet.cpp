/*
 * Presents the session log as a sheet with one row per frame. The columns form fixed runs: time,
 * clock, stage and file, then the fields, the calibration signal, the two verdict columns, and a
 * slope and deviation pair per quantity. The constructor appends the headers in that order and
 * cell() tests the same boundaries from low to high, so a column added to one must be added to the
 * other. The log is read by reference and has to outlive the sheet.
 */
#include "workbook/sheets.h"

#include <cmath>

namespace workbook {

namespace {

using online::Field;

// The session log's CSV columns, in its order: the seconds, the clock, the
// stage, the file name, the fields, the calibration signal, the verdict.
struct FieldColumn {
  const char* header;
  int decimals;
};
// cell() casts a column's offset straight to a Field, so the entry at i must describe the field
// whose value is i.
const FieldColumn kFields[online::kFieldCount] = {
    {"timer_s", 0},      {"flow_L_per_min", 2}, {"chamber_volume_L", 2}, {"leaf_area_cm2", 2},
    {"pressure_bar", 3}, {"PAR_umol_m2_s", 0},  {"air_temp_C", 1},       {"leaf_temp_C", 1},
    {"CO2_ref_ppm", 0},  {"CO2_sample_ppm", 0}, {"RH_ref_pct", 1},       {"RH_sample_pct", 1},
    {"Pn_umol_m2_s", 2}, {"Tr_mmol_m2_s", 2},   {"Gs_mmol_m2_s", 2},     {"Ci_ppm", 1},
};
// Indexed like the verdict's array of quantities; within a pair the slope comes first, as cell()
// expects.
const char* const kQuantityHeads[online::kQuantityCount][2] = {
    {"CO2_sample_slope_ppm_per_min", "CO2_sample_sd_ppm"},
    {"dCO2_slope_ppm_per_min", "dCO2_sd_ppm"},
    {"RH_sample_slope_pct_per_min", "RH_sample_sd_pct"},
};
// This and kScale are indexed by the number of decimals, which must therefore be 0 to 3.
const char* const kFormats[] = {"0", "0.0", "0.00", "0.000"};
const double kScale[] = {1, 10, 100, 1000};

// The value as the log's CSV writes it: rounded half away from zero.
double shown(double v, int decimals) { return std::round(v * kScale[decimals]) / kScale[decimals]; }

// The first four columns; kFirstField is thus 4, and the later boundaries are counted on from it.
enum : size_t { kSeconds, kClock, kStage, kFile, kFirstField };
constexpr size_t kSignal = kFirstField + online::kFieldCount;
constexpr size_t kStable = kSignal + 1;
constexpr size_t kHeld = kStable + 1;
constexpr size_t kFirstQuantity = kHeld + 1;

class LogSheet : public SheetSource {
 public:
  explicit LogSheet(const online::SessionLog& log) : log_(log) {
    // Every column gets a number format, but the writer reads it just for Number columns.
    const auto add = [this](const char* header, CellKind kind, int decimals = 0) {
      columns_.push_back({QString::fromUtf8(header), kind, kFormats[decimals]});
    };
    add("time_s", CellKind::Number, 3);
    add("clock", CellKind::DateTime);
    add("stage", CellKind::Text);
    add("file", CellKind::Text);
    for (const FieldColumn& f : kFields) add(f.header, CellKind::Number, f.decimals);
    add("calibration_signal", CellKind::Number);
    add("stable", CellKind::Number);
    add("verdict_held_s", CellKind::Number, 1);
    for (const auto& q : kQuantityHeads) {
      add(q[0], CellKind::Number, 2);
      add(q[1], CellKind::Number, 2);
    }
  }

  QString name() const override { return QStringLiteral("Session log"); }
  const std::vector<Column>& columns() const override { return columns_; }
  size_t rowCount() const override { return log_.frames().size(); }
  void cell(size_t row, size_t column, Cell& out) const override {
    const online::LiveFrame& f = log_.frames()[row];
    const bool calibration = f.stage() == online::StageCalibration;
    if (column == kSeconds) return out.setNumber(shown(f.seconds, 3));
    // Keeps the date and time of day as they are and replaces the zone by the offset in force at
    // that moment.
    if (column == kClock) return out.setTime(f.clock.toOffsetFromUtc(f.clock.offsetFromUtc()));
    if (column == kStage) return out.setText(online::stageKey(f.stage()));
    if (column == kFile) return out.setText(f.fileName.toUtf8());
    if (column < kSignal) {
      const auto field = Field(column - kFirstField);
      // In calibration the reference column's value is the analyser's raw signal: a column of its own.
      if (calibration && field == Field::CO2A) return;
      // A field without a value in this frame leaves the cell empty instead of showing a zero.
      if (const auto v = f.value(field)) out.setNumber(shown(*v, kFields[column - kFirstField].decimals));
      return;
    }
    if (column == kSignal) {
      // Filled in calibration frames alone, the counterpart of the CO2A cell left empty above.
      if (calibration)
        if (const auto v = f.value(Field::CO2A)) out.setNumber(std::round(*v));
      return;
    }
    // The columns from here on come from the verdict, so a frame without one leaves them all
    // empty.
    if (!f.stability) return;
    const online::StageVerdict& v = *f.stability;
    if (column == kStable) return out.setNumber(v.stable ? 1 : 0);
    if (column == kHeld) return out.setNumber(shown(v.heldSeconds, 1));
    // Two columns per quantity: kFirstQuantity + 3 gives q = 1 with remainder 1, the deviation of
    // dCO2.
    const size_t q = (column - kFirstQuantity) / 2;
    const online::SeriesStats& s = v.of[q].stats;
    if (s.enough) out.setNumber(shown((column - kFirstQuantity) % 2 == 0 ? s.slopePerMinute : s.sd, 2));
  }

 private:
  const online::SessionLog& log_;
  std::vector<Column> columns_;
};

}  // namespace

std::unique_ptr<SheetSource> logSheet(const online::SessionLog& log) { return std::make_unique<LogSheet>(log); }

}  // namespace workbook
