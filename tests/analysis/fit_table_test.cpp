// The fit table as CSV text: cells, empty cells, quoting, numbers that read back.
#include "analysis/fit_table.h"

#include "common/gb_text.h"
#include "curve_maker.h"
#include "support/locale_pin.h"

#include <gtest/gtest.h>

#include <charconv>
#include <functional>

namespace {

using analysis::CurveFit;
using analysis::FitStatus;
using analysis::Model;
using download::PathMode;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Fills every fit with the same numbers, so that rows differ only by name, mode, model, status and
// n. Theta is given for Nrh alone; for other models it is NaN and its cells must be empty.
CurveFit made(const QByteArray& name, PathMode mode, Model model, FitStatus status, int n) {
  CurveFit cf;
  cf.curve.name = name;
  cf.curve.mode = mode;
  cf.fit.model = model;
  cf.fit.status = status;
  cf.fit.n = n;
  // Numbers even where the fit failed: the table must not show them.
  cf.fit.estimate = {20.1, 0.05, model == Model::Nrh ? 0.7 : kNaN, -0.25};
  // The 1e-05 checks that a small number is written with an exponent.
  cf.fit.stdError = {1.5, 1e-05, model == Model::Nrh ? 0.0625 : kNaN, 0.1};
  // NaN in a fit that otherwise has numbers: just this one cell must be empty.
  cf.fit.lcp = kNaN;
  cf.fit.lsp = 1396.5578947368422;
  cf.fit.ik = 402;
  cf.fit.r2 = 0.99987;
  // A value without a finite decimal form, written with as many digits as it takes to read the
  // same double back: 0.3333333333333333.
  cf.fit.rse = 1.0 / 3;
  return cf;
}

TEST(FitTable, CellsAsOtherToolsReadThem) {
  testing_support::pinLocale(QLocale(QLocale::German, QLocale::Germany));  // comma as decimal separator
  std::vector<CurveFit> fits = {
      made("LEAF", PathMode::OpenPath, Model::Nrh, FitStatus::Ok, 8),
      made("A,B\"1", PathMode::ClosedPath, Model::Rh, FitStatus::Ok, 5),
      made(common::toGb(QStringLiteral("杨树")), PathMode::OpenPath, Model::Exp, FitStatus::TooFewPoints, 2),
      made("A1", PathMode::ClosedPath, Model::Nrh, FitStatus::TooFewParLevels, 5),
      made("MAIZE", PathMode::OpenPath, Model::Nrh, FitStatus::NoConvergence, 8),
      made("Z", PathMode::OpenPath, Model::Nrh, FitStatus::ThetaAtBound, 9),
      made("R\"2", PathMode::OpenPath, Model::Nrh, FitStatus::TooFewPoints, 3),
      made("S", PathMode::OpenPath, Model::Nrh, FitStatus::NotSaturated, 13),
      made("Y", PathMode::OpenPath, Model::Ye, FitStatus::Ok, 13),
  };
  // The added cells: ye's terms, derived levels and errors, flags, model choice, intervals.
  analysis::FitResult& ye = fits[8].fit;
  // In the order amax, phi, theta, rd, beta, gamma. The Ye row has neither amax nor theta, so
  // those cells stay empty between filled ones.
  ye.estimate = {kNaN, 0.06, kNaN, 1.5, 0.0004, 0.002};
  ye.stdError = {kNaN, 0.002, kNaN, 0.25, 2.5e-05, 0.125};
  ye.ik = ye.lsp = kNaN;
  ye.lcp = 25.5;
  ye.pnmax = 11.75, ye.pnmaxSe = 0.5, ye.isat = 724.5, ye.isatSe = 40, ye.lcpSe = 2.5;
  // Two flags with others between them, which must come out as "LCP;Isat".
  ye.beyondPar = analysis::kBeyondLcp | analysis::kBeyondIsat;
  ye.photoinhibition = true;
  ye.aic = 20.5, ye.aicc = 28.25;
  fits[8].deltaAicc = 0, fits[8].best = true;
  // Gamma gets a lower limit and no upper one: each end of an interval is a cell of its own.
  ye.ciLow.phi = 0.055, ye.ciHigh.phi = 0.0625, ye.ciLow.gamma = 0.001;
  fits[0].deltaAicc = 3.5;
  // Agrees with the dAICc above: 31.75 less the best fit's 28.25 is 3.5.
  fits[0].fit.aicc = 31.75;
  // The curve's day and its left-out points.
  fits[0].curve.day = QDate(2024, 5, 2);
  fits[0].leftOut = QStringLiteral("LEAF0008 LEAF0011");
  // The left-out cell is quoted like the name: the comma forces quotes around it and the inner
  // quote is doubled.
  fits[1].leftOut = QStringLiteral("A,B\"10003");
  fits[2].leftOut = QStringLiteral("杨树0012");
  const QByteArray csv = analysis::fitTableCsv(fits);
  // Set back before the comparison, so that a failure doesn't leave the German locale to later
  // tests.
  testing_support::pinLocale(QLocale::c());
  // The 31 columns after status, beta to left_out, each a comma and nothing else. Ending at
  // left_out lets a row append its text there.
  const QByteArray blank(31, ',');
  // A fit with numbers says "no" to photoinhibition, the 13th column after status; 18 more empty
  // ones follow, 31 in all.
  const QByteArray none = QByteArray(13, ',') + "no" + QByteArray(18, ',');
  const QByteArray want =
      "name,mode,model,n,Amax,Amax_se,phi,phi_se,theta,theta_se,Rd,Rd_se,LCP,LSP,Ik,R2,RSE,status,"
      "beta,beta_se,gamma,gamma_se,Pnmax,Pnmax_se,Isat,Isat_se,LCP_se,LSP_se,Ik_se,beyond_PAR,photoinhibition,"
      "AIC,AICc,dAICc,best,Amax_lo,Amax_hi,phi_lo,phi_hi,theta_lo,theta_hi,Rd_lo,Rd_hi,beta_lo,beta_hi,gamma_lo,"
      "gamma_hi,day,left_out\n"
      "LEAF,open,nrh,8,20.1,1.5,0.05,1e-05,0.7,0.0625,-0.25,0.1,,1396.5578947368422,402,0.99987,0.3333333333333333,ok"
      ",,,,,,,,,,,,,no,,31.75,3.5,,,,,,,,,,,,,,2024-05-02,LEAF0008 LEAF0011\n"
      "\"A,B\"\"1\",closed,rh,5,20.1,1.5,0.05,1e-05,,,-0.25,0.1,,1396.5578947368422,402,0.99987,0.3333333333333333,"
      "ok" +
      none + "\"A,B\"\"10003\"" +
      "\n"
      "杨树,open,exp,2,,,,,,,,,,,,,,too few points" +
      blank + "杨树0012" +
      "\n"
      "A1,closed,nrh,5,,,,,,,,,,,,,,too few PAR levels" +
      blank +
      "\n"
      "MAIZE,open,nrh,8,,,,,,,,,,,,,,no convergence" +
      blank +
      "\n"
      // Held at its bound, a fit has numbers.
      "Z,open,nrh,9,20.1,1.5,0.05,1e-05,0.7,0.0625,-0.25,0.1,,1396.5578947368422,402,0.99987,0.3333333333333333,"
      "theta at bound" +
      none +
      "\n"
      "\"R\"\"2\",open,nrh,3,,,,,,,,,,,,,,too few points" +
      blank +
      "\n"
      "S,open,nrh,13,,,,,,,,,,,,,,not saturated" +
      blank +
      "\n"
      "Y,open,ye,13,,,0.06,0.002,,,1.5,0.25,25.5,,,0.99987,0.3333333333333333,ok,"
      "4e-04,2.5e-05,0.002,0.125,11.75,0.5,724.5,40,2.5,,,LCP;Isat,yes,20.5,28.25,0,yes,,,0.055,0.0625,,,,,,,0.001,,,"
      "\n";
  EXPECT_EQ(csv.toStdString(), want.toStdString());
}

// Rows left out leave their curve's fit and are named in its left_out cell;
// grouped by name and day, each day's curve carries its day.
TEST(FitTable, LeftOutRowsAndDays) {
  // Thirteen points, one per PAR level; the fixed seed makes the noise the same on every run.
  const auto leaf = testing_support::makeCurve(Model::Nrh, {20, 0.05, 0.7, 1}, testing_support::kParLevels, 1, 0.3);
  download::DataSet data;
  for (int day : {2, 3}) {
    // The days get separate file numbers, 1 to 13 and 101 to 113, so a label tells which day a row
    // belongs to.
    int number = day == 2 ? 1 : 101;
    for (const auto& pt : leaf) {
      download::Measurement m;
      m.name = "LEAF";
      m.fileNumber = number++;
      m.time = download::instrumentTime(2024, 5, day, 10, 0, 0);
      m.set(download::Quantity::PAR, pt.par);
      m.set(download::Quantity::Pn, pt.pn);
      data.rows.push_back(m);
    }
  }
  const size_t perDay = leaf.size();
  // One flag per row of the data set, at the same index.
  analysis::PointMask leftOut(data.rows.size(), false);
  leftOut[3] = leftOut[5] = true;  // LEAF0004, LEAF0006
  // Index 23 is point 10 of the second day, and 101 + 10 gives the number 111.
  leftOut[perDay + 10] = true;     // LEAF0111
  analysis::FitChoice choice;
  // The default choice groups by name, so both days fall into one curve whose left_out cell lists
  // rows of both.
  const std::vector<CurveFit> byName = analysis::fitCurves(data, choice, {}, leftOut);
  ASSERT_EQ(byName.size(), 1u);
  EXPECT_EQ(byName[0].leftOut, QStringLiteral("LEAF0004 LEAF0006 LEAF0111"));
  // 26 rows less the 3 left out: 23.
  EXPECT_EQ(byName[0].fit.n, int(2 * perDay - 3));

  choice.grouping = analysis::Grouping::NameDay;
  choice.models = {Model::Nrh, Model::Rh};
  const std::vector<CurveFit> byDay = analysis::fitCurves(data, choice, {}, leftOut);
  // Two days times two models. The models of one day stand next to each other, so entries 0 and 1
  // are the first day.
  ASSERT_EQ(byDay.size(), 4u);
  // The same two points masked in a direct fit of one day. Equal input through the same fit must
  // give exactly the same Amax, hence no tolerance.
  analysis::PointMask firstDay(perDay, false);
  firstDay[3] = firstDay[5] = true;
  const analysis::FitResult want = analysis::fitLightCurve(leaf, Model::Nrh, firstDay);
  ASSERT_TRUE(want.ok());
  EXPECT_EQ(byDay[0].fit.estimate.amax, want.estimate.amax) << "the fit without those points";
  EXPECT_EQ(byDay[0].fit.n, int(perDay - 2));
  EXPECT_EQ(byDay[1].fit.n, int(perDay - 2)) << "every model without them";
  const QList<QByteArray> lines = analysis::fitTableCsv(byDay).split('\n');
  // The header, four rows, and the empty piece after the last newline.
  ASSERT_EQ(lines.size(), 6);
  // Splitting at commas is enough here, as no name or label contains a comma or a quote.
  const auto cellsOf = [](const QByteArray& line) { return line.split(','); };
  const int day = int(cellsOf(lines[0]).indexOf("day")), left = int(cellsOf(lines[0]).indexOf("left_out"));
  // The positions are looked up by name, then pinned: day and left_out are the last two columns.
  ASSERT_EQ(left, day + 1);
  ASSERT_EQ(left, cellsOf(lines[0]).size() - 1);
  const struct {
    const char* day;
    const char* leftOut;
  } want2[] = {{"2024-05-02", "LEAF0004 LEAF0006"},
               {"2024-05-02", "LEAF0004 LEAF0006"},
               {"2024-05-03", "LEAF0111"},
               {"2024-05-03", "LEAF0111"}};
  for (int i = 0; i < 4; ++i) {
    const QList<QByteArray> c = cellsOf(lines[1 + i]);
    ASSERT_EQ(c.size(), left + 1) << lines[1 + i].constData();
    EXPECT_EQ(c[day], want2[i].day) << i;
    EXPECT_EQ(c[left], want2[i].leftOut) << i;
  }
  // Nothing left out: the cell is empty.
  const QList<QByteArray> plain = cellsOf(analysis::fitTableCsv(data, Model::Nrh).split('\n')[1]);
  EXPECT_EQ(plain.value(left), "");
  // Grouped by name alone, the curve spans two days and has no single one to show.
  EXPECT_EQ(plain.value(day), "");
}

// Reads the 13 numbers from Amax to RSE, which follow name, mode, model and n. An empty cell
// becomes NaN.
std::vector<double> cells(const QByteArray& line) {
  std::vector<double> v;
  for (const QByteArray& cell : line.split(',').mid(4, 13)) {
    double d = kNaN;
    if (!cell.isEmpty()) {
      // from_chars ignores the locale, and its end pointer must be the cell's end, so trailing
      // characters count as a failure.
      const auto r = std::from_chars(cell.constData(), cell.constData() + cell.size(), d);
      EXPECT_EQ(r.ptr, cell.constData() + cell.size()) << cell.constData();
    }
    v.push_back(d);
  }
  return v;
}

TEST(FitTable, ADataSetsCurvesFittedInTableOrder) {
  download::DataSet data;
  auto add = [&](const QByteArray& name, const std::vector<analysis::LightPoint>& pts) {
    for (const auto& pt : pts) {
      download::Measurement m;
      m.name = name;
      m.set(download::Quantity::PAR, pt.par);
      m.set(download::Quantity::Pn, pt.pn);
      m.set(download::Quantity::CO2o, 390);
      data.rows.push_back(m);
    }
  };
  const auto leaf = testing_support::makeCurve(Model::Nrh, {20, 0.05, 0.7, 1}, testing_support::kParLevels, 1, 0.3);
  add("LEAF", leaf);
  // Two points are too few for the model, so this row must have a status and no numbers. LEAF
  // stays first because it comes first in the data, not by sorting.
  add("B", {{1000, 12}, {0, -1}});
  const QByteArray csv = analysis::fitTableCsv(data, Model::Nrh);
  // The text must not begin with a UTF-8 byte order mark.
  ASSERT_FALSE(csv.startsWith("\xEF\xBB\xBF"));
  const QList<QByteArray> lines = csv.split('\n');
  // The header, two curves, and the empty piece after the last newline.
  ASSERT_EQ(lines.size(), 4) << csv.constData();
  EXPECT_EQ(lines[0], analysis::kFitTableHeader);
  EXPECT_TRUE(lines[1].startsWith("LEAF,open,nrh,13,")) << lines[1].constData();
  // Counting from 0, status is cell 17: four leading cells, then the 13 numbers.
  EXPECT_EQ(lines[1].split(',').value(17), "ok");
  EXPECT_EQ(lines[2], "B,open,nrh,2,,,,,,,,,,,,,,too few points" + QByteArray(31, ','));
  EXPECT_EQ(lines[3], "");

  // Every number reads back to the fit's double, bit for bit.
  const analysis::FitResult f = analysis::fitLightCurve(leaf, Model::Nrh);
  // In the order of the CSV's columns, since the loop below compares by position.
  const std::vector<double> want = {f.estimate.amax,
                                    f.stdError.amax,
                                    f.estimate.phi,
                                    f.stdError.phi,
                                    f.estimate.theta,
                                    f.stdError.theta,
                                    f.estimate.rd,
                                    f.stdError.rd,
                                    f.lcp,
                                    f.lsp,
                                    f.ik,
                                    f.r2,
                                    f.rse};
  const std::vector<double> got = cells(lines[1]);
  ASSERT_EQ(got.size(), want.size());
  for (size_t k = 0; k < want.size(); ++k) EXPECT_EQ(got[k], want[k]) << k;
}

}  // namespace

// Ctrl-C during the fit of a million rows: each stage asks, and the work ends
// at its next question instead of running to the end.
TEST(FitTable, AStopEndsGroupingAndFittingAtTheNextQuestion) {
  // Eight levels times 16384 repeats make 131072 points, enough for the work to be long when
  // nobody stops it.
  const auto big = testing_support::makeCurve(Model::Nrh, {20, 0.05, 0.7, 1}, {0, 50, 100, 200, 500, 1000, 1500, 2000},
                                              16384, 0.3, 5);
  download::DataSet data;
  for (const analysis::LightPoint& pt : big) {
    download::Measurement m;
    // The size before the push picks the letter: rows 0 and 7 are both CA, and row 6 is CG.
    m.name = QByteArray("C") + char('A' + data.rows.size() % 7);  // seven curves, their rows interleaved
    m.set(download::Quantity::PAR, pt.par);
    m.set(download::Quantity::Pn, pt.pn);
    data.rows.push_back(m);
  }
  // The same fit with a stop that always says no. It must need more than two iterations, or the
  // limit of one checked below would prove nothing.
  const analysis::FitResult whole = analysis::fitLightCurve(big, Model::Nrh, {}, [] { return false; });
  ASSERT_TRUE(whole.ok());
  ASSERT_GT(whole.iterations, 2);

  int asks = 0, noes = 0;
  // Says no for the first noes questions and yes from then on: with noes = 4 the fifth question is
  // the first to get a yes.
  const analysis::StopAsked stop = [&] { return ++asks > noes; };
  const struct {
    const char* stage;
    int noes;  // times the stop says no before it says yes
    std::function<void()> check;
  } cases[] = {
      {"grouping", 1,
       [&] {
         size_t grouped = 0;
         // Sums the rows in whatever curves come back; the limit of a quarter is 32768 rows.
         for (const auto& curve : analysis::lightCurves(data, stop)) grouped += curve.records;
         EXPECT_LT(grouped, data.rows.size() / 4) << "rows grouped after the stop";
       }},
      {"a fit's first steps", 4,
       [&] {
         const analysis::FitResult f = analysis::fitLightCurve(big, Model::Nrh, {}, stop);
         EXPECT_EQ(f.status, FitStatus::Stopped);
         EXPECT_LE(f.iterations, 1) << "steps taken after the stop";
         // A stopped fit must not pass on a half-finished estimate.
         EXPECT_TRUE(std::isnan(f.estimate.amax));
       }},
      {"before any curve", 0, [&] { EXPECT_TRUE(analysis::fitCurves(data, Model::Nrh, stop).empty()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stage);
    // The lambdas hold both counters by reference, so they are set anew before each case runs.
    asks = 0;
    noes = c.noes;
    c.check();
    // The yes comes at question noes + 1, and one more is allowed while the work unwinds: with
    // noes = 4, at most 6.
    EXPECT_LE(asks, c.noes + 2) << "asked on after the stop";
  }
}
