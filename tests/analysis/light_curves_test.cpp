// Grouping the rows of a data set into light-response curves.
#include "analysis/light_curves.h"

#include "common/gb_text.h"

#include <gtest/gtest.h>

namespace {

using download::PathMode;
using download::Quantity;

download::Measurement row(const QByteArray& name, PathMode mode, double par, double pn, int number = 1) {
  download::Measurement m;
  m.name = name;
  m.fileNumber = number;
  m.mode = mode;
  m.set(Quantity::PAR, par);
  m.set(Quantity::Pn, pn);
  // Neighbours with values of their own, so a wrong column shows.
  m.set(Quantity::Pressure, 1.005);
  m.set(Quantity::CO2i, 402);
  m.set(Quantity::CO2o, 380);
  m.set(Quantity::Tr, 3.1);
  return m;
}

TEST(LightCurves, OneCurvePerNameAndModeInOrderOfFirstRow) {
  constexpr double e = download::kEmpty;
  const QByteArray poplar = common::toGb(QStringLiteral("杨树"));
  download::DataSet data;
  data.rows = {
      row("MAIZE", PathMode::OpenPath, 2000, 33.5),  // 0
      row("LEAF", PathMode::OpenPath, 2000, 18.2),   // 1
      row("MAIZE", PathMode::OpenPath, 1000, 28.1),  // 2
      row("LEAF", PathMode::ClosedPath, 1200, 16),   // 3
      row(poplar, PathMode::OpenPath, 1500, 14.7),   // 4
      row("LEAF", PathMode::OpenPath, e, 12.4),      // 5: PAR empty
      row("LEAF", PathMode::OpenPath, 500, e),       // 6: Pn empty
      row("LEAF", PathMode::OpenPath, 0, -1.04),     // 7
      row("LEAF1", PathMode::OpenPath, 50, 1.5),     // 8: another name, not LEAF
      row("MAIZE", PathMode::OpenPath, 0, -1.6),     // 9
      row("X", PathMode::ClosedPath, e, e),          // 10: a curve without points
  };
  const std::vector<analysis::LightCurve> curves = analysis::lightCurves(data);
  const struct {
    QString name;
    PathMode mode;
    std::vector<size_t> rows;
    std::vector<double> pn;
    size_t records;
  } want[] = {
      {"MAIZE", PathMode::OpenPath, {0, 2, 9}, {33.5, 28.1, -1.6}, 3},
      {"LEAF", PathMode::OpenPath, {1, 7}, {18.2, -1.04}, 4},
      {"LEAF", PathMode::ClosedPath, {3}, {16}, 1},
      {QStringLiteral("杨树"), PathMode::OpenPath, {4}, {14.7}, 1},
      {"LEAF1", PathMode::OpenPath, {8}, {1.5}, 1},
      {"X", PathMode::ClosedPath, {}, {}, 1},
  };
  ASSERT_EQ(curves.size(), std::size(want));
  for (size_t i = 0; i < curves.size(); ++i) {
    const analysis::LightCurve& c = curves[i];
    EXPECT_EQ(c.nameText(), want[i].name) << i;
    EXPECT_EQ(c.mode, want[i].mode) << i;
    EXPECT_EQ(c.rows, want[i].rows) << i;
    EXPECT_EQ(c.records, want[i].records) << i;
    ASSERT_EQ(c.points.size(), want[i].pn.size()) << i;
    for (size_t k = 0; k < c.points.size(); ++k) {
      EXPECT_EQ(c.points[k].pn, want[i].pn[k]) << i << " " << k;
      EXPECT_EQ(c.points[k].par, data.rows[c.rows[k]].value(Quantity::PAR)) << i << " " << k;
    }
  }
  EXPECT_EQ(curves[3].name, poplar) << "the name bytes as the instrument stored them";
}

TEST(LightCurves, AnEmptyDataSetHasNoCurves) { EXPECT_TRUE(analysis::lightCurves(download::DataSet{}).empty()); }

}  // namespace
