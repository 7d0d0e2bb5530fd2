// The built-in sample memory's light curves: realistic numbers that fit.
#include "analysis/fit_table.h"
#include "download/stored_record.h"
#include "sim/sample_memory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

using download::PathMode;
using download::Quantity;

// Reads the built-in sample memory into a table for one path mode and checks that its numbers look
// like those of real leaves. The same mode goes to the record walk and to measurementOf, so
// selection and conversion agree. The open-path table is then grouped into curves and fitted, with
// the parameters held to ranges, while the rows of both modes are also checked directly.
download::DataSet sampleTable(PathMode mode) {
  const QByteArray image = sim::sampleMemory();
  download::DataSet data;
  data.mode = mode;
  download::WalkStoredRecords(
      reinterpret_cast<const uint8_t*>(image.constData()), size_t(image.size()), mode,
      [&](const download::StoredRecord& r) { data.rows.push_back(download::measurementOf(r, mode)); });
  return data;
}

TEST(SampleCurves, OpenPathCurvesFitWithPlausibleParameters) {
  const std::vector<analysis::CurveFit> fits =
      analysis::fitCurves(sampleTable(PathMode::OpenPath), analysis::Model::Nrh);
  ASSERT_GE(fits.size(), 3u);
  for (const analysis::CurveFit& cf : fits) {
    const std::string name = cf.curve.nameText().toStdString();
    // A set, so repeated measurements at one PAR count once towards the 8 levels.
    std::set<double> levels;
    double top = -HUGE_VAL;
    for (const auto& pt : cf.curve.points) {
      levels.insert(pt.par);
      top = std::max(top, pt.pn);
    }
    EXPECT_GE(levels.size(), 8u) << name;
    const analysis::FitResult& f = cf.fit;
    // Stops the test here, since the ranges below mean something only for a fit that succeeded.
    ASSERT_EQ(f.status, analysis::FitStatus::Ok) << name;
    // C3 leaves level off near 20, C4 maize near 35; quantum yields of 0.04-0.07,
    // curvature well inside (0, 1), respiration about 1.
    const bool c4 = name == "MAIZE";
    EXPECT_GE(f.estimate.amax, c4 ? 30 : 12) << name;
    EXPECT_LE(f.estimate.amax, c4 ? 45 : 28) << name;
    EXPECT_LE(top, c4 ? 40 : 25) << name;
    EXPECT_GE(f.estimate.phi, 0.035) << name;
    EXPECT_LE(f.estimate.phi, 0.075) << name;
    EXPECT_GE(f.estimate.theta, 0.4) << name;
    EXPECT_LE(f.estimate.theta, 0.95) << name;
    EXPECT_GE(f.estimate.rd, 0.3) << name;
    EXPECT_LE(f.estimate.rd, 2.5) << name;
    EXPECT_GT(f.r2, 0.99) << name;
    // Near the origin the LCP is roughly Rd / phi: 1 / 0.05 = 20.
    EXPECT_GT(f.lcp, 5) << name;
    EXPECT_LT(f.lcp, 50) << name;
  }
}

TEST(SampleCurves, PnInWholeHundredthsAndCo2ConsistentWithIt) {
  for (PathMode mode : {PathMode::OpenPath, PathMode::ClosedPath}) {
    const download::DataSet data = sampleTable(mode);
    ASSERT_FALSE(data.rows.empty());
    for (const download::Measurement& m : data.rows) {
      const double pn = m.value(Quantity::Pn);
      // Compared as floats: 12.34 that has passed through a float differs from the double 12.34,
      // but both narrow to the same float.
      EXPECT_EQ(float(pn), float(std::round(pn * 100) / 100)) << m.fileNumber;
      EXPECT_GE(pn, -3);
      if (mode != PathMode::OpenPath) continue;
      // Pn = molar flow * drawdown / area: 3.72e-4 mol/s over the leaf.
      const double drawdown = pn * m.value(Quantity::LeafArea) * 1e-4 / 3.72e-4;
      // For Pn 20 and a leaf area of 6 the drawdown is 20 * 6e-4 / 3.72e-4, about 32.3; a negative
      // Pn turns the sign of the difference.
      EXPECT_NEAR(m.value(Quantity::CO2i) - m.value(Quantity::CO2o), drawdown, 1.0) << m.fileNumber;
    }
  }
}

}  // namespace
