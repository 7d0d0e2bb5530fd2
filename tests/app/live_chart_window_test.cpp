// The 实时曲线 window driven by the simulated instrument's frames: the traces
// of each stage, the span, results as points, the stability read-out and the
// saved log.
#include "app/live_chart_window.h"
#include "app/plot_navigation.h"
#include "app/qcustomplot_include.h"
#include "i18n/language.h"
#include "session/frame_csv.h"
#include "sim/sim_instrument.h"
#include "sim/sim_platform.h"
#include "support/fake_window.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QThread>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

using app::LiveChartWindow;
using app::Trace;
using sim::OnlineScript;

namespace {

struct Charts : ::testing::Test {
  testing_support::FakeWindow window;
  sim::SimPlatform platform;
  sim::SimInstrument instrument{QByteArray()};
  double clock = 1000;
  session::Session session{platform, window, window};

  void SetUp() override {
    instrument.setClock([this] { return clock; });
    session.exitAction = [] {};
    platform.plugInstrument(&instrument);
    session.FormShow();
    platform.processPending();
  }
  void on() {
    session.online.BtnOnLineClick();
    platform.processPending();
  }
  void runUntil(double t) {
    while (session.sessionLog.frames().back().seconds < t) {
      clock += 0.5;
      session.online.Timer1Timer();
      platform.processPending();
    }
  }
  template <class W>
  W* child(QWidget& w, const QString& name) {
    for (W* c : w.findChildren<W*>())
      if (c->accessibleName() == name) return c;
    return nullptr;
  }
};

// Points of a trace (gaps left out).
int points(const QCPGraph* g) {
  int n = 0;
  for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it) n += std::isnan(it->value) ? 0 : 1;
  return n;
}

TEST_F(Charts, EachStageFeedsItsOwnTracesAndResultsComeAsOnePointPerMeasurement) {
  LiveChartWindow w(session);
  EXPECT_EQ(w.windowTitle(), QStringLiteral("实时曲线 - Phylomet"));
  on();
  runUntil(OnlineScript::kOpenResults - 1);
  const struct {
    Trace trace;
    bool open, closed;
  } cases[] = {
      {Trace::RefCO2, true, false},  {Trace::SampleCO2, true, false}, {Trace::DiffCO2, true, false},
      {Trace::RefRH, true, false},   {Trace::SampleRH, true, false},  {Trace::LeafTemp, true, false},
      {Trace::Flow, true, false},    {Trace::StartCO2, false, true},  {Trace::EndCO2, false, true},
      {Trace::StartRH, false, true}, {Trace::EndRH, false, true},     {Trace::PAR, true, true},
      {Trace::AirTemp, true, true},
  };
  for (const auto& c : cases) EXPECT_EQ(points(w.graph(0, c.trace)) > 0, c.open) << int(c.trace);
  EXPECT_EQ(points(w.graph(0, Trace::Pn)), 0);
  // The open gas stage: every reading a point, the difference of the two gases.
  const QCPGraphData& last = *(w.graph(0, Trace::DiffCO2)->data()->constEnd() - 1);
  const online::LiveFrame& f = session.sessionLog.frames().back();
  EXPECT_EQ(last.key, f.seconds);
  EXPECT_EQ(last.value, *f.value(online::Field::CO2A) - *f.value(online::Field::CO2B));

  runUntil(OnlineScript::kClosedResults + 3);
  for (const auto& c : cases) {
    if (c.closed) {
      EXPECT_GT(points(w.graph(0, c.trace)), 0) << int(c.trace);
    }
  }
  // Two measurements, one point each, though their results stages last seconds.
  EXPECT_EQ(points(w.graph(0, Trace::Pn)), 2);
  EXPECT_EQ(points(w.graph(0, Trace::Gs)), 1) << "the closed path shows no Gs";
  EXPECT_EQ(w.graph(1, Trace::Pn)->data(), w.graph(0, Trace::Pn)->data()) << "both plots share the points";
}

// Tr is a result: on the right axis, one point per measurement. PAR is a
// reading of the gas stages only: warm-up, calibration and set-up give none.
TEST_F(Charts, TrIsAResultAndParComesOnlyFromTheGasStages) {
  LiveChartWindow w(session);
  on();
  runUntil(OnlineScript::kOpenGas - 1);
  EXPECT_EQ(points(w.graph(0, Trace::PAR)), 0) << "before the first gas stage";
  runUntil(OnlineScript::kRunSeconds - 1);
  int gasFrames = 0;
  for (const online::LiveFrame& f : session.sessionLog.frames())
    gasFrames += online::isGasStage(f.stage()) && f.value(online::Field::PAR) ? 1 : 0;
  EXPECT_EQ(points(w.graph(0, Trace::PAR)), gasFrames);
  const QCPGraph* tr = w.graph(0, Trace::Tr);
  EXPECT_EQ(points(tr), 2) << "two measurements";
  EXPECT_EQ(tr->valueAxis(), tr->parentPlot()->yAxis2);
}

TEST_F(Charts, TheSpanSetsTheTimeAxisAndAWindowOpenedLateShowsTheSessionSoFar) {
  on();
  runUntil(700);
  LiveChartWindow w(session);
  EXPECT_GT(points(w.graph(0, Trace::RefCO2)), 100) << "the log so far";
  const struct {
    int seconds;
    double lower, upper;
  } cases[] = {{60, 640, 700}, {120, 580, 700}, {600, 100, 700}, {0, 0, 700}};
  for (const auto& c : cases) {
    w.setSpanSeconds(c.seconds);
    EXPECT_DOUBLE_EQ(w.plot(0)->xAxis->range().lower, c.lower) << c.seconds;
    EXPECT_DOUBLE_EQ(w.plot(1)->xAxis->range().upper, c.upper) << c.seconds;
  }
  auto* span = child<QComboBox>(w, QStringLiteral("时间跨度"));
  ASSERT_NE(span, nullptr);
  span->setCurrentIndex(0);
  EXPECT_DOUBLE_EQ(w.plot(0)->xAxis->range().lower, 640);
  // A trace taken off a plot is hidden there only.
  w.setTraceShown(0, Trace::SampleCO2, false);
  EXPECT_FALSE(w.graph(0, Trace::SampleCO2)->visible());
  EXPECT_TRUE(w.graph(1, Trace::DiffCO2)->visible() == false);
}

TEST_F(Charts, StabilityMarkInTheOpenGasStageOnlyWithTheRunsLimits) {
  LiveChartWindow w(session);
  w.show();
  on();
  auto* mark = child<QLabel>(w, QStringLiteral("测量气CO2稳定性"));
  ASSERT_NE(mark, nullptr);
  runUntil(OnlineScript::kOpenGas + 2);
  EXPECT_EQ(mark->text(), QStringLiteral("未稳定")) << "too short yet";
  runUntil(OnlineScript::kOpenResults - 1);
  auto* slopeLimit = child<QDoubleSpinBox>(w, QStringLiteral("测量气CO2斜率限"));
  auto* sdLimit = child<QDoubleSpinBox>(w, QStringLiteral("测量气CO2标准差限"));
  ASSERT_TRUE(slopeLimit && sdLimit);
  slopeLimit->setValue(1000);
  sdLimit->setValue(1000);
  EXPECT_EQ(mark->text(), QStringLiteral("稳定"));
  sdLimit->setValue(0);
  EXPECT_EQ(mark->text(), QStringLiteral("未稳定"));
  runUntil(OnlineScript::kClosedGas + 10);
  EXPECT_TRUE(mark->text().isEmpty()) << "no mark in the closed path";
}

TEST_F(Charts, SavedLogHoldsEveryFrameOfTheSession) {
  LiveChartWindow w(session);
  on();
  runUntil(30);
  QTemporaryDir dir;
  const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("log.csv")));
  ASSERT_FALSE(w.saveLog(path));
  QFile f(QString::fromLocal8Bit(path));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  QByteArray expected = session::frameCsvHead();
  for (const auto& frame : session.sessionLog.frames()) session::appendFrameCsvRow(expected, frame);
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(bytes.count("\r\n"), 62) << "a header and 61 frames";
}

// A save that fails says, as every other save of the window does, that the
// log was not saved, and why.
TEST_F(Charts, AFailedSaveSaysTheLogWasNotSaved) {
  LiveChartWindow w(session);
  on();
  runUntil(5);
  QLabel* status = nullptr;
  for (QLabel* l : w.findChildren<QLabel*>())
    if (l->accessibleName() == QStringLiteral("记录状态")) status = l;
  ASSERT_TRUE(status);
  QTemporaryDir dir;
  const struct {
    QByteArray path;
    const char* why;
  } cases[] = {{"/dev/full", "磁盘空间不足"},
               {QFile::encodeName(dir.filePath("no/such/folder/log.csv")), "无法创建或打开文件"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    EXPECT_TRUE(w.saveLog(c.path));
    const QString said = status->text();
    EXPECT_TRUE(said.contains(QStringLiteral("记录未保存: ")) && said.contains(QString::fromUtf8(c.why)))
        << said.toStdString();
  }
}

// Zoomed or panned by the user, a plot keeps the user's ranges as frames
// come; the other plot follows on; the reset follows again.
TEST_F(Charts, AZoomedPlotHoldsItsRangesUntilReset) {
  LiveChartWindow w(session);
  w.resize(1100, 720);
  w.show();
  on();
  runUntil(200);
  QCustomPlot* zoomed = w.plot(0);
  zoomed->replot();
  const QPointF at = zoomed->axisRect()->rect().center();
  QWheelEvent wheel(at, zoomed->mapToGlobal(at), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(zoomed, &wheel);
  ASSERT_TRUE(w.navigation(0)->navigated());
  const QCPRange keys = zoomed->xAxis->range(), values = zoomed->yAxis->range();
  EXPECT_LT(keys.upper, 200);
  runUntil(260);
  EXPECT_EQ(zoomed->xAxis->range(), keys) << "the user's zoom holds";
  EXPECT_EQ(zoomed->yAxis->range(), values);
  EXPECT_DOUBLE_EQ(w.plot(1)->xAxis->range().upper, session.sessionLog.frames().back().seconds) << "follows";
  w.setTraceShown(0, Trace::RefCO2, false);
  EXPECT_EQ(zoomed->xAxis->range(), keys) << "nor a trace hidden moves it";

  QTest::mouseClick(w.navigation(0)->resetButton(), Qt::LeftButton);
  EXPECT_FALSE(w.navigation(0)->navigated());
  EXPECT_DOUBLE_EQ(zoomed->xAxis->range().upper, session.sessionLog.frames().back().seconds);
  runUntil(300);
  EXPECT_DOUBLE_EQ(zoomed->xAxis->range().upper, session.sessionLog.frames().back().seconds) << "follows again";

  // A span chosen is a new view: the zoom gives way to it.
  QCoreApplication::sendEvent(zoomed, &wheel);
  ASSERT_TRUE(w.navigation(0)->navigated());
  w.setSpanSeconds(60);
  EXPECT_FALSE(w.navigation(0)->navigated());
  EXPECT_DOUBLE_EQ(zoomed->xAxis->range().size(), 60);
}

}  // namespace

namespace {

// With PHYLOMET_SCREENSHOTS=<dir> (on a real display, e.g. under xvfb-run with
// QT_QPA_PLATFORM=xcb) the window is shown at the settled end of the second
// open-path measurement and the screen grabbed into <dir>/live-charts.png.
TEST_F(Charts, Screenshot) {
  const QString dir = qEnvironmentVariable("PHYLOMET_SCREENSHOTS");
  if (dir.isEmpty()) GTEST_SKIP() << "PHYLOMET_SCREENSHOTS not set";
  // PHYLOMET_SCREENSHOT_LANG=en: the English window.
  const bool english = qEnvironmentVariable("PHYLOMET_SCREENSHOT_LANG") == QLatin1String("en");
  if (english) i18n::useLanguage(i18n::Language::English);
  LiveChartWindow w(session);
  w.setGeometry(0, 0, 1600, 900);
  w.show();
  on();
  runUntil(OnlineScript::kRunSeconds + OnlineScript::kOpenResults - 4);
  w.setSpanSeconds(300);
  // PHYLOMET_SCREENSHOT_ZOOM=1: the upper plot zoomed in, its 复位 button shown.
  if (qEnvironmentVariableIsSet("PHYLOMET_SCREENSHOT_ZOOM")) {
    w.plot(0)->replot();
    const QPointF at = w.plot(0)->axisRect()->rect().center();
    QWheelEvent wheel(at, w.plot(0)->mapToGlobal(at), QPoint(), QPoint(0, 480), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w.plot(0), &wheel);
  }
  for (int i = 0; i < 20; ++i) {
    QCoreApplication::processEvents();
    QThread::msleep(50);
  }
  EXPECT_EQ(QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                         dir + QStringLiteral("/live-charts.png")}),
            0);
  if (english) i18n::useLanguage(i18n::Language::Chinese);
}

}  // namespace
