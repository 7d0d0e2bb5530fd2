/*
 * Presents a list of curve fits as a sheet with one row per fit. A table of columns pairs each
 * header and number format with a function that reads one value of a fit into a cell; the sheet
 * picks the function by column index and hands it the fit of the row. A value that is absent
 * leaves its cell empty, and the sheet writer drops a column that no row fills. The fits are read
 * through a reference at every call, so the list has to outlive the sheet and stay unchanged while
 * it is written.
 */
#include "workbook/sheets.h"

#include <functional>

namespace workbook {

namespace {

using analysis::CurveFit;
using analysis::FitResult;

// The columns of the fit table's CSV, in its order, with their units.
struct FitColumn {
  Column column;
  // Writes nothing when the fit has no value; the cell is then empty because the caller has reset
  // it.
  std::function<void(const CurveFit&, Cell&)> value;
};

// A number of the fit: empty when the fit has none, as in the CSV.
FitColumn number(const char* header, const char* format, double FitResult::*field) {
  // Serves values that are direct members of FitResult. One of them can still be NaN in a fit that
  // has numbers, and setNumber() leaves that cell empty too.
  return {{QString::fromUtf8(header), CellKind::Number, format}, [field](const CurveFit& cf, Cell& c) {
            if (cf.fit.hasNumbers()) c.setNumber(cf.fit.*field);
          }};
}
// Serves what a member pointer to FitResult can't reach: a parameter inside one of its parameter
// sets, or a value of the CurveFit itself such as deltaAicc.
FitColumn number(const char* header, const char* format, std::function<double(const CurveFit&)> get) {
  return {{QString::fromUtf8(header), CellKind::Number, format}, [get](const CurveFit& cf, Cell& c) {
            if (cf.fit.hasNumbers()) c.setNumber(get(cf));
          }};
}
// Has no hasNumbers() check, so name, model and status also show for a failed fit. A getter that
// wants a blank cell returns an empty array.
FitColumn text(const char* header, std::function<QByteArray(const CurveFit&)> get) {
  return {{QString::fromUtf8(header), CellKind::Text}, [get](const CurveFit& cf, Cell& c) { c.setText(get(cf)); }};
}

// A macro because both arguments are member names: PARAM(stdError, phi) reads cf.fit.stdError.phi.
#define PARAM(part, p) [](const CurveFit& cf) { return cf.fit.part.p; }

// Column keeps just a pointer to its format, so these arrays must live as long as the program.
const char kRate[] = "0.00";
const char kYield[] = "0.0000";
const char kShape[] = "0.000";
// Scientific, since a beta of 0.0004 would show as 0.000 with kShape; here it reads 4.000E-04.
const char kSmall[] = "0.000E+00";

// The position in this list is the column number, both for the header and for the function that
// fills the cell.
std::vector<FitColumn> makeColumns() {
  return {
      text("name", [](const CurveFit& cf) { return cf.curve.nameText().toUtf8(); }),
      text("mode",
           [](const CurveFit& cf) {
             return QByteArray(cf.curve.mode == download::PathMode::OpenPath ? "open" : "closed");
           }),
      text("model", [](const CurveFit& cf) { return QByteArray(analysis::modelName(cf.fit.model)); }),
      {{QStringLiteral("n"), CellKind::Number, "0"}, [](const CurveFit& cf, Cell& c) { c.setNumber(cf.fit.n); }},
      number("Amax(umol/m2/s)", kRate, PARAM(estimate, amax)),
      number("Amax_se(umol/m2/s)", kRate, PARAM(stdError, amax)),
      number("phi(mol/mol)", kYield, PARAM(estimate, phi)),
      number("phi_se(mol/mol)", kYield, PARAM(stdError, phi)),
      number("theta", kShape, PARAM(estimate, theta)),
      number("theta_se", kShape, PARAM(stdError, theta)),
      number("Rd(umol/m2/s)", kRate, PARAM(estimate, rd)),
      number("Rd_se(umol/m2/s)", kRate, PARAM(stdError, rd)),
      number("LCP(umol/m2/s)", kRate, &FitResult::lcp),
      number("LSP(umol/m2/s)", kRate, &FitResult::lsp),
      number("Ik(umol/m2/s)", kRate, &FitResult::ik),
      number("R2", kYield, &FitResult::r2),
      number("RSE(umol/m2/s)", kShape, &FitResult::rse),
      text("status", [](const CurveFit& cf) { return QByteArray(analysis::fitStatusText(cf.fit.status)); }),
      number("beta(m2*s/umol)", kSmall, PARAM(estimate, beta)),
      number("beta_se(m2*s/umol)", kSmall, PARAM(stdError, beta)),
      number("gamma(m2*s/umol)", kSmall, PARAM(estimate, gamma)),
      number("gamma_se(m2*s/umol)", kSmall, PARAM(stdError, gamma)),
      number("Pnmax(umol/m2/s)", kRate, &FitResult::pnmax),
      number("Pnmax_se(umol/m2/s)", kRate, &FitResult::pnmaxSe),
      number("Isat(umol/m2/s)", kRate, &FitResult::isat),
      number("Isat_se(umol/m2/s)", kRate, &FitResult::isatSe),
      number("LCP_se(umol/m2/s)", kRate, &FitResult::lcpSe),
      number("LSP_se(umol/m2/s)", kRate, &FitResult::lspSe),
      number("Ik_se(umol/m2/s)", kRate, &FitResult::ikSe),
      text("beyond_PAR",
           [](const CurveFit& cf) {
             // Joins the names of the set flags in the order of levels: the LCP and Isat bits
             // together give "LCP;Isat".
             QByteArray beyond;
             if (!cf.fit.hasNumbers()) return beyond;
             const std::pair<unsigned, const char*> levels[] = {{analysis::kBeyondLcp, "LCP"},
                                                                {analysis::kBeyondLsp, "LSP"},
                                                                {analysis::kBeyondIk, "Ik"},
                                                                {analysis::kBeyondIsat, "Isat"}};
             for (const auto& [bit, name] : levels)
               if (cf.fit.beyondPar & bit) beyond.append(beyond.isEmpty() ? "" : ";").append(name);
             return beyond;
           }),
      text("photoinhibition",
           [](const CurveFit& cf) {
             // Three outcomes: an empty cell means the fit has no numbers, which a "no" would
             // hide.
             return cf.fit.hasNumbers() ? QByteArray(cf.fit.photoinhibition ? "yes" : "no") : QByteArray();
           }),
      number("AIC", kRate, &FitResult::aic),
      number("AICc", kRate, &FitResult::aicc),
      number("dAICc", kRate, [](const CurveFit& cf) { return cf.deltaAicc; }),
      text("best", [](const CurveFit& cf) { return cf.best ? QByteArray("yes") : QByteArray(); }),
      number("Amax_lo(umol/m2/s)", kRate, PARAM(ciLow, amax)),
      number("Amax_hi(umol/m2/s)", kRate, PARAM(ciHigh, amax)),
      number("phi_lo(mol/mol)", kYield, PARAM(ciLow, phi)),
      number("phi_hi(mol/mol)", kYield, PARAM(ciHigh, phi)),
      number("theta_lo", kShape, PARAM(ciLow, theta)),
      number("theta_hi", kShape, PARAM(ciHigh, theta)),
      number("Rd_lo(umol/m2/s)", kRate, PARAM(ciLow, rd)),
      number("Rd_hi(umol/m2/s)", kRate, PARAM(ciHigh, rd)),
      number("beta_lo(m2*s/umol)", kSmall, PARAM(ciLow, beta)),
      number("beta_hi(m2*s/umol)", kSmall, PARAM(ciHigh, beta)),
      number("gamma_lo(m2*s/umol)", kSmall, PARAM(ciLow, gamma)),
      number("gamma_hi(m2*s/umol)", kSmall, PARAM(ciHigh, gamma)),
      {{QStringLiteral("day"), CellKind::Date},
       [](const CurveFit& cf, Cell& c) {
         // Midnight in UTC exists on every date, while a local zone can skip it when the clocks
         // change. An invalid day leaves the cell empty.
         if (cf.curve.day.isValid()) c.setTime(cf.curve.day.startOfDay(Qt::UTC), CellKind::Date);
       }},
      text("left_out", [](const CurveFit& cf) { return cf.leftOut.toUtf8(); }),
  };
}

#undef PARAM

class FitSheet : public SheetSource {
 public:
  // SheetSource hands out plain Columns, so they are copied out of all_ in the same order; index i
  // means the same column in both vectors.
  explicit FitSheet(const std::vector<CurveFit>& fits) : fits_(fits), all_(makeColumns()) {
    for (const FitColumn& c : all_) columns_.push_back(c.column);
  }
  QString name() const override { return QStringLiteral("Fits"); }
  const std::vector<Column>& columns() const override { return columns_; }
  size_t rowCount() const override { return fits_.size(); }
  // Neither index is checked: row must be below rowCount() and column below columns().size().
  void cell(size_t row, size_t column, Cell& out) const override { all_[column].value(fits_[row], out); }

 private:
  const std::vector<CurveFit>& fits_;
  std::vector<FitColumn> all_;
  std::vector<Column> columns_;
};

}  // namespace

// The sheet refers to fits and doesn't copy it, so a temporary must not be passed.
std::unique_ptr<SheetSource> fitSheet(const std::vector<CurveFit>& fits) { return std::make_unique<FitSheet>(fits); }

}  // namespace workbook
