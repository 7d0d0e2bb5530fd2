// Grouping the rows of a data set into light-response curves.
#include "analysis/light_curves.h"

#include "common/gb_text.h"

#include <gtest/gtest.h>

namespace {

using download::PathMode;
using download::Quantity;

// Sets every argument on a fresh record but leaves the time alone, so a row from here counts as
// untimed until timed() gives it one. The number defaults to 1 because the grouping tests do not
// look at it.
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
  // A cell holding this value is an empty one. A record with an empty PAR or Pn still belongs to
  // its curve but gives no point.
  constexpr double e = download::kEmpty;
  const QByteArray poplar = common::toGb(QStringLiteral("杨树"));
  download::DataSet data;
  // LEAF on the open path owns rows 1, 5, 6 and 7. Row 5 lacks PAR and row 6 lacks Pn, so four
  // records leave the two points of rows 1 and 7.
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
  // The curves stand in the order of their first rows 0, 1, 3, 4, 8 and 10. X comes last with no
  // rows and no points, yet with one record.
  const struct {
    QString name;
    PathMode mode;
    // Indices into data.rows of the records that gave a point, in the order of the points.
    std::vector<size_t> rows;
    std::vector<double> pn;
    // Counts the records without a point too, so it can exceed rows.size().
    size_t records;
  } want[] = {
      {"MAIZE", PathMode::OpenPath, {0, 2, 9}, {33.5, 28.1, -1.6}, 3},
      {"LEAF", PathMode::OpenPath, {1, 7}, {18.2, -1.04}, 4},
      {"LEAF", PathMode::ClosedPath, {3}, {16}, 1},
      {QStringLiteral("杨树"), PathMode::OpenPath, {4}, {14.7}, 1},
      {"LEAF1", PathMode::OpenPath, {8}, {1.5}, 1},
      {"X", PathMode::ClosedPath, {}, {}, 1},
  };
  // Fatal on a mismatch, because the loop uses one index for both lists.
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
      // Reads PAR back through rows[k], which ties point k to the record it came from and not just
      // to a plausible value.
      EXPECT_EQ(c.points[k].par, data.rows[c.rows[k]].value(Quantity::PAR)) << i << " " << k;
    }
  }
  // Row 4 opens the fourth curve. nameText() gives the decoded text, while name keeps the GB bytes
  // that went in.
  EXPECT_EQ(curves[3].name, poplar) << "the name bytes as the instrument stored them";
}

// Pn is fixed at 2.5, so a timed row loses its point only when par is passed as empty.
download::Measurement timed(const QByteArray& name, PathMode mode, const QDateTime& time, double par = 100) {
  download::Measurement m = row(name, mode, par, 2.5);
  m.time = time;
  return m;
}

// By name and day: one name on two days is two curves, the untimed records
// of a name one more; by name alone all of them one. Curves in order of
// their first row, each with every row it holds.
TEST(LightCurves, GroupedByNameAndDay) {
  constexpr double e = download::kEmpty;
  // Full hours in May 2024; the tests vary just the day and the hour.
  const auto at = [](int day, int hour) { return download::instrumentTime(2024, 5, day, hour, 0, 0); };
  download::DataSet data;
  data.rows = {
      timed("LEAF", PathMode::OpenPath, at(2, 9)),      // 0
      timed("LEAF", PathMode::OpenPath, at(3, 9)),      // 1: the next day
      timed("MAIZE", PathMode::OpenPath, at(2, 23)),    // 2
      timed("LEAF", PathMode::OpenPath, at(2, 23)),     // 3: the first day again
      timed("LEAF", PathMode::OpenPath, QDateTime()),   // 4: no time
      timed("LEAF", PathMode::ClosedPath, at(2, 10)),   // 5: the other mode
      timed("MAIZE", PathMode::OpenPath, at(3, 0)),     // 6: past midnight
      timed("LEAF", PathMode::OpenPath, QDateTime()),   // 7: no time again
      timed("LEAF", PathMode::OpenPath, at(3, 10), e),  // 8: no point
  };
  // memberRows lists the records of the group and rows those among them with a point. Row 8 has no
  // PAR, so "LEAF 2024-05-03" has members 1 and 8 but rows {1}.
  struct Want {
    const char* label;
    std::vector<size_t> memberRows;
    std::vector<size_t> rows;
  };
  // By name alone the modes still part: row 5 is a LEAF curve of its own. By day, rows 0 and 3
  // share 2 May although row 1 lies between them, and row 6 at hour 0 already belongs to 3 May.
  const struct {
    analysis::Grouping grouping;
    std::vector<Want> curves;
  } cases[] = {
      {analysis::Grouping::Name,
       {{"LEAF", {0, 1, 3, 4, 7, 8}, {0, 1, 3, 4, 7}}, {"MAIZE", {2, 6}, {2, 6}}, {"LEAF", {5}, {5}}}},
      {analysis::Grouping::NameDay,
       {{"LEAF 2024-05-02", {0, 3}, {0, 3}},
        {"LEAF 2024-05-03", {1, 8}, {1}},
        {"MAIZE 2024-05-02", {2}, {2}},
        {"LEAF", {4, 7}, {4, 7}},
        {"LEAF 2024-05-02", {5}, {5}},
        {"MAIZE 2024-05-03", {6}, {6}}}},
  };
  for (const auto& c : cases) {
    // Adds the grouping's number to a failure message, since both cases run through the same
    // checks.
    SCOPED_TRACE(int(c.grouping));
    const std::vector<analysis::LightCurve> curves = analysis::lightCurves(data, c.grouping);
    ASSERT_EQ(curves.size(), c.curves.size());
    for (size_t i = 0; i < curves.size(); ++i) {
      EXPECT_EQ(curves[i].label().toStdString(), c.curves[i].label) << i;
      EXPECT_EQ(curves[i].memberRows, c.curves[i].memberRows) << i;
      EXPECT_EQ(curves[i].rows, c.curves[i].rows) << i;
      EXPECT_EQ(curves[i].records, c.curves[i].memberRows.size()) << i;
      // The names used here hold no space, so a space in the label can come only from the date.
      // Untimed groups must have neither a valid day nor a date in the label.
      EXPECT_EQ(curves[i].day.isValid(), curves[i].label().contains(QLatin1Char(' '))) << i;
    }
  }
  EXPECT_EQ(analysis::lightCurves(data).size(), 3u) << "by name unless asked";
  // Curve 4 starts at row 5 and has the same label as curve 0, "LEAF 2024-05-02". The mode is what
  // tells the two apart.
  EXPECT_EQ(analysis::lightCurves(data, analysis::Grouping::NameDay)[4].mode, PathMode::ClosedPath);
}

TEST(LightCurves, GroupingsByTheirNames) {
  EXPECT_EQ(analysis::parseGrouping("name"), analysis::Grouping::Name);
  EXPECT_EQ(analysis::parseGrouping("name-day"), analysis::Grouping::NameDay);
  // The match is exact: case, the hyphen and a trailing space count, and an unknown name gives no
  // value in place of a default.
  for (const char* bad : {"", "day", "Name", "name_day", "name-day "})
    EXPECT_FALSE(analysis::parseGrouping(bad).has_value()) << bad;
}

// A record's label: the name and a file number of at least four digits.
TEST(LightCurves, RecordLabels) {
  // One record serves all cases, so each case must set the name, its encoding flag and the number
  // again.
  download::Measurement m;
  const struct {
    QByteArray name;
    // Tells how the name's bytes are to be decoded: UTF-8 when true, GB when false.
    bool utf8;
    // Zero is a number like others and gives 0000, five digits are not cut, and -1 adds no digits
    // at all.
    int number;
    QString label;
  } cases[] = {
      {"LEAF", false, 8, QStringLiteral("LEAF0008")},
      {"LEAF", false, 0, QStringLiteral("LEAF0000")},
      {"LEAF", false, 12345, QStringLiteral("LEAF12345")},
      {"LEAF", false, -1, QStringLiteral("LEAF")},
      {common::toGb(QStringLiteral("杨树")), false, 12, QStringLiteral("杨树0012")},
      {QStringLiteral("Blattä").toUtf8(), true, 2, QStringLiteral("Blattä0002")},
  };
  for (const auto& c : cases) {
    m.name = c.name;
    m.nameUtf8 = c.utf8;
    m.fileNumber = c.number;
    EXPECT_EQ(download::recordLabel(m), c.label);
  }
}

// No rows give an empty list, not one curve without points.
TEST(LightCurves, AnEmptyDataSetHasNoCurves) { EXPECT_TRUE(analysis::lightCurves(download::DataSet{}).empty()); }

}  // namespace
