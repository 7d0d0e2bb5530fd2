// The results table's header: symbols with their units, the columns in
// words in either language, and the export's header as the fit table's.
#include "analysis/fit_table.h"
#include "app/fit_results_model.h"
#include "i18n/language.h"

#include <gtest/gtest.h>

namespace {

// Checks the names a results-table column goes by: the header on display, the exact role, and the
// first line of the CSV export. A column is found by its position in kFitTableHeader, so the cases
// do not depend on column order. One model answers before and after a change of language, so its
// display headers must follow the language in force when they are asked for.
QString shown(const app::FitResultsModel& m, const char* column) {
  const int at = int(QByteArray(analysis::kFitTableHeader).split(',').indexOf(column));
  // An unknown name gives -1; the failure prints the column and the lookup still goes on.
  EXPECT_GE(at, 0) << column;
  return m.headerData(at, Qt::Horizontal, Qt::DisplayRole).toString();
}

TEST(FitResultsModelHeader, SymbolsWithTheirUnits) {
  app::FitResultsModel m;
  analysis::CurveFit leaf;
  leaf.curve.name = QByteArrayLiteral("LEAF");
  // Two points in one field, parted by a space, so the export needs no extra comma for them.
  leaf.leftOut = QStringLiteral("LEAF0008 LEAF0011");
  m.setFits({leaf});
  const struct {
    const char* column;
    QString header;
  } cases[] = {
      {"Amax", QStringLiteral("Amax (umol/m2/s)")},
      {"Amax_se", QStringLiteral("Amax_se (umol/m2/s)")},
      {"phi", QStringLiteral("phi (mol/mol)")},
      {"phi_se", QStringLiteral("phi_se (mol/mol)")},
      {"theta", QStringLiteral("theta")},
      {"theta_lo", QStringLiteral("theta_lo")},
      {"Rd", QStringLiteral("Rd (umol/m2/s)")},
      {"Rd_hi", QStringLiteral("Rd_hi (umol/m2/s)")},
      {"LCP", QStringLiteral("LCP (umol/m2/s)")},
      {"LSP_se", QStringLiteral("LSP_se (umol/m2/s)")},
      {"Ik", QStringLiteral("Ik (umol/m2/s)")},
      {"Pnmax", QStringLiteral("Pnmax (umol/m2/s)")},
      {"Isat", QStringLiteral("Isat (umol/m2/s)")},
      {"beta", QStringLiteral("beta (m2 s/umol)")},
      {"gamma_lo", QStringLiteral("gamma_lo (m2 s/umol)")},
      {"dAICc", QStringLiteral("ΔAICc")},
      {"AICc", QStringLiteral("AICc")},
      {"n", QStringLiteral("n")},
      {"beyond_PAR", QStringLiteral("beyond_PAR")},
      {"name", QStringLiteral("文件名")},
      {"R2", QStringLiteral("R²")},
      {"day", QStringLiteral("日期")},
      {"left_out", QStringLiteral("不参加拟合的点")},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(m, c.column), c.header) << c.column;
  // The exact role and the export keep the plain names.
  const QList<QByteArray> plain = QByteArray(analysis::kFitTableHeader).split(',');
  // Stops here on a mismatch, since the loop below indexes plain by the model's column number.
  ASSERT_EQ(m.columnCount(), plain.size());
  for (int c = 0; c < m.columnCount(); ++c)
    EXPECT_EQ(m.headerData(c, Qt::Horizontal, app::FitResultsModel::kExactRole).toString(), QLatin1String(plain[c]));
  const QByteArray csv = m.csv();
  EXPECT_EQ(csv.left(csv.indexOf('\n')), QByteArray(analysis::kFitTableHeader));
  // With one fit its row ends the export: left_out is the last field, and the one before it is
  // empty.
  EXPECT_TRUE(csv.endsWith(",,LEAF0008 LEAF0011\n")) << csv.constData();

  ASSERT_TRUE(i18n::useLanguage(i18n::Language::English));
  EXPECT_EQ(shown(m, "Amax"), QStringLiteral("Amax (umol/m2/s)"));
  EXPECT_EQ(shown(m, "left_out"), QStringLiteral("Points left out"));
  EXPECT_EQ(shown(m, "day"), QStringLiteral("Day"));
  // The language outlives this test, and the cases above expect the Chinese words.
  i18n::useLanguage(i18n::Language::Chinese);
}

}  // namespace
