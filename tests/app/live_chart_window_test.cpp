// The 实时曲线 window driven by the simulated instrument's frames: the traces
// of each stage, the span, results as points, the stability read-out and the
// saved log.
#include "app/live_chart_window.h"
#include "app/live_results.h"
#include "app/plot_navigation.h"
#include "app/qcustomplot_include.h"
#include "common/number_format.h"
#include "i18n/language.h"
#include "session/frame_csv.h"
#include "sim/sim_instrument.h"
#include "sim/sim_platform.h"
#include "support/fake_window.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QFileDialog>
#include <QProcess>
#include <QPushButton>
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

  // Online work was switched on at 14:32 on 15 December 2026.
  static QDateTime start() { return QDateTime(QDate(2026, 12, 15), QTime(14, 32, 0)); }

  void SetUp() override {
    instrument.setClock([this] { return clock; });
    session.online.wallClock = [](double seconds) { return start().addMSecs(qint64(seconds * 1000)); };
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
  // No drift at all allowed: the readings of the last minute always have some.
  slopeLimit->setValue(0);
  sdLimit->setValue(0);
  EXPECT_EQ(mark->text(), QStringLiteral("未稳定"));
  runUntil(OnlineScript::kClosedGas + 10);
  EXPECT_TRUE(mark->text().isEmpty()) << "no mark in the closed path";
}

// The verdict in large letters over a measurement: not stable while the gases
// settle, stable before the result with the time it has held; the result
// keeps the verdict it came with in the list, the closed path none.
TEST_F(Charts, TheVerdictOverTheOpenGasStageStaysWithItsResult) {
  LiveChartWindow w(session);
  w.show();
  on();
  auto* verdict = child<QLabel>(w, QStringLiteral("稳定性结论"));
  auto* held = child<QLabel>(w, QStringLiteral("稳定性持续时间"));
  ASSERT_TRUE(verdict && held);
  runUntil(OnlineScript::kCalibrationRead + 2);
  EXPECT_EQ(verdict->text(), QStringLiteral("—"));
  runUntil(OnlineScript::kOpenGas + 20);
  EXPECT_EQ(verdict->text(), QStringLiteral("未稳定")) << "the gases are still settling";
  runUntil(OnlineScript::kOpenResults - 0.5);
  const online::LiveFrame lastGas = session.sessionLog.frames().back();
  ASSERT_TRUE(lastGas.stability && lastGas.stability->stable);
  EXPECT_EQ(verdict->text(), QStringLiteral("稳定"));
  const int heldSeconds = int(lastGas.stability->heldSeconds);
  EXPECT_GT(heldSeconds, 0);
  EXPECT_EQ(held->text(), QStringLiteral("已持续 %1 s").arg(heldSeconds));
  EXPECT_EQ(w.results()->topLevelItemCount(), 0);

  runUntil(OnlineScript::kOpenResults + 2);
  EXPECT_EQ(verdict->text(), QStringLiteral("—")) << "the results stage is not judged";
  ASSERT_EQ(w.results()->topLevelItemCount(), 1) << "one row per measurement";
  runUntil(OnlineScript::kClosedResults + 2);
  auto rowsOf = [](const LiveChartWindow& window) {
    QList<QStringList> rows;
    for (int i = 0; i < window.results()->topLevelItemCount(); ++i) {
      QStringList row;
      for (int c = 0; c < app::LiveResults::ColumnCount; ++c) row << window.results()->topLevelItem(i)->text(c);
      rows << row;
    }
    return rows;
  };
  const QList<QStringList> rows = rowsOf(w);
  ASSERT_EQ(rows.size(), 2);
  const online::LiveFrame* openResult = nullptr;
  for (const online::LiveFrame& f : session.sessionLog.frames())
    if (!openResult && f.stage() == online::StageOpenResults) openResult = &f;
  ASSERT_TRUE(openResult);
  const QStringList open{openResult->clock.toString(QStringLiteral("HH:mm:ss")),
                         lastGas.fileName,
                         QStringLiteral("开路"),
                         common::formatPattern(*openResult->value(online::Field::Pn), common::kP0_00),
                         common::formatPattern(*openResult->value(online::Field::Tr), common::kP0_00),
                         common::formatPattern(*openResult->value(online::Field::Gs), common::kP0_00),
                         common::formatPattern(*openResult->value(online::Field::Ci), common::kP0_0),
                         QStringLiteral("稳定 (%1 s)").arg(heldSeconds)};
  EXPECT_EQ(rows[0], open);
  EXPECT_EQ(rows[0][0], QStringLiteral("14:34:23")) << "the clock of the result";
  EXPECT_TRUE(rows[0][1].startsWith(QStringLiteral("LEAF"))) << rows[0][1].toStdString();
  EXPECT_EQ(rows[1][2], QStringLiteral("闭路"));
  EXPECT_TRUE(rows[1][5].isEmpty() && rows[1][6].isEmpty()) << "no Gs or Ci for the closed path";
  EXPECT_EQ(rows[1][7], QStringLiteral("不判断"));
  const QString tip = w.results()->topLevelItem(0)->toolTip(app::LiveResults::Stability);
  EXPECT_TRUE(tip.contains(QStringLiteral("测量气CO2: 斜率")) && tip.contains(QStringLiteral("测量气RH")))
      << tip.toStdString();

  // A window opened later lists the same from the log; a new session starts afresh.
  LiveChartWindow late(session);
  EXPECT_EQ(rowsOf(late), rows);
  online::LiveFrame next = session.sessionLog.frames().front();
  next.session += 1;
  late.addFrame(next);
  EXPECT_EQ(late.results()->topLevelItemCount(), 0);
  EXPECT_EQ(late.stageSpans().spans().size(), 1u);
}

// Each stage seen is a span from its first frame to the next stage's, drawn
// by one layerable per plot beneath the traces, of the spans in view only.
TEST_F(Charts, EachStageSeenIsASpanBehindTheTraces) {
  LiveChartWindow w(session);
  on();
  runUntil(OnlineScript::kRunSeconds + OnlineScript::kOpenGas + 2);
  const uint16_t expected[] = {2, 10, 4, 5, 6, 7, 8, 9, 2, 10, 4, 5};
  const auto& spans = w.stageSpans().spans();
  ASSERT_EQ(spans.size(), std::size(expected));
  const auto& frames = session.sessionLog.frames();
  size_t f = 0;
  for (size_t i = 0; i < spans.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(spans[i].stage, expected[i]);
    while (f < frames.size() && frames[f].stage() != spans[i].stage) ++f;
    ASSERT_LT(f, frames.size());
    EXPECT_EQ(spans[i].begin, frames[f].seconds) << "the stage's first frame";
    if (i > 0) {
      EXPECT_EQ(spans[i - 1].end, spans[i].begin);
    }
    while (f < frames.size() && frames[f].stage() == spans[i].stage) ++f;
  }
  EXPECT_EQ(spans.back().end, frames.back().seconds);

  for (int p = 0; p < LiveChartWindow::kPlotCount; ++p) {
    const app::StageSpanLayer* layer = w.spanLayer(p);
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->layer()->name(), QStringLiteral("spans"));
    EXPECT_LT(layer->layer()->index(), w.plot(p)->layer(QStringLiteral("grid"))->index()) << "beneath grid and traces";
    // The open gas and results stages of the first run, and their edges.
    const struct {
      double lower, upper;
      size_t first, last;
    } cases[] = {
        {100, 145, 3, 5}, {143.2, 143.3, 4, 5}, {0, 1000, 0, spans.size()}, {5000, 6000, spans.size(), spans.size()}};
    for (const auto& c : cases) {
      EXPECT_EQ(layer->visible(QCPRange(c.lower, c.upper)), std::make_pair(c.first, c.last)) << c.lower;
    }
  }
  // The log's oldest frames dropped: the spans before them go, the first starts with what is kept.
  app::StageSpans kept;
  for (double t : {0.0, 0.5, 1.0}) kept.add(t, 2);
  for (double t : {1.5, 2.0}) kept.add(t, 10);
  kept.dropBefore(1.5);
  ASSERT_EQ(kept.spans().size(), 1u);
  EXPECT_EQ(kept.spans().front().stage, 10);
  EXPECT_EQ(kept.spans().front().begin, 1.5);
  kept.dropBefore(1.8);
  EXPECT_EQ(kept.spans().front().begin, 1.8);
}

// A log that is full drops its oldest frames; the spans go with them and the
// first one left starts with the first frame kept.
TEST_F(Charts, TheSpansFollowAFullLog) {
  session.sessionLog = online::SessionLog(200);
  LiveChartWindow w(session);
  on();
  runUntil(OnlineScript::kClosedGas + 5);
  const auto& frames = session.sessionLog.frames();
  ASSERT_GT(session.sessionLog.dropped(), 0u);
  const auto& spans = w.stageSpans().spans();
  ASSERT_FALSE(spans.empty());
  EXPECT_EQ(spans.front().begin, frames.front().seconds);
  EXPECT_EQ(spans.front().stage, frames.front().stage());
  EXPECT_EQ(spans.back().end, frames.back().seconds);
}

// The calibration's readings: its CO2 on the upper plot from the start, the
// analyser's raw signal offered in the lists; both from stage 10 only.
TEST_F(Charts, TheCalibrationStageHasItsOwnTraces) {
  LiveChartWindow w(session);
  on();
  runUntil(OnlineScript::kOpenGas + 10);
  std::vector<std::pair<double, double>> co2, signal;
  for (const online::LiveFrame& f : session.sessionLog.frames()) {
    if (f.stage() != online::StageCalibration || !f.value(online::Field::CO2B)) continue;
    co2.emplace_back(f.seconds, *f.value(online::Field::CO2B));
    signal.emplace_back(f.seconds, *f.value(online::Field::CO2A));
  }
  ASSERT_GT(co2.size(), 30u);
  const struct {
    Trace trace;
    const std::vector<std::pair<double, double>>& points;
    bool upper, lower;
  } cases[] = {{Trace::CalCO2, co2, true, false}, {Trace::CalSignal, signal, false, false}};
  for (const auto& c : cases) {
    std::vector<std::pair<double, double>> drawn;
    for (auto it = w.graph(0, c.trace)->data()->constBegin(); it != w.graph(0, c.trace)->data()->constEnd(); ++it)
      if (!std::isnan(it->value)) drawn.emplace_back(it->key, it->value);
    EXPECT_EQ(drawn, c.points) << int(c.trace);
    EXPECT_EQ(w.graph(0, c.trace)->visible(), c.upper);
    EXPECT_EQ(w.graph(1, c.trace)->visible(), c.lower);
  }
}

// The plots have their full height and the legend its traces from the
// start: nothing moves when the readings come.
TEST_F(Charts, ThePlotsKeepTheirShapeAsReadingsCome) {
  LiveChartWindow w(session);
  w.resize(1200, 800);
  w.show();
  auto shapes = [&w] {
    QList<QRect> r;
    for (int p = 0; p < LiveChartWindow::kPlotCount; ++p) {
      w.plot(p)->replot();
      r << w.plot(p)->axisRect()->rect() << w.plot(p)->legend->outerRect();
    }
    return r;
  };
  const QList<QRect> before = shapes();
  EXPECT_GT(before[0].height(), 150);
  EXPECT_EQ(w.plot(0)->legend->itemCount(), 5) << "the traces shown, before any reading";
  on();
  runUntil(OnlineScript::kClosedResults + 2);
  EXPECT_EQ(shapes(), before);
  EXPECT_EQ(w.plot(0)->legend->itemCount(), 5);
  EXPECT_EQ(w.plot(1)->yAxis2->label(), QStringLiteral("Pn (umol/(m2s))")) << "whole";
  // Nor does an empty legend hold the plot to its own height.
  for (int i = 0; i < app::kTraceCount; ++i) w.setTraceShown(1, Trace(i), false);
  w.plot(1)->replot();
  EXPECT_EQ(w.plot(1)->axisRect()->rect().height(), before[2].height());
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

// 保存记录 proposes the session's start as the name; "记录已保存" shows until
// the next frame comes.
TEST_F(Charts, TheSaveProposesTheSessionsNameAndItsMarkLastsUntilTheNextFrame) {
  LiveChartWindow w(session);
  w.show();
  on();
  runUntil(30);
  auto* status = child<QLabel>(w, QStringLiteral("记录状态"));
  ASSERT_TRUE(status);
  QTemporaryDir dir;
  QString proposed;
  w.runSaveDialog = [&](QFileDialog& d) {
    proposed = QFileInfo(d.selectedFiles().value(0)).fileName();
    d.selectFile(dir.filePath(proposed));
    return true;
  };
  EXPECT_FALSE(status->text().contains(QStringLiteral("记录已保存")));
  QTest::mouseClick(w.saveButton(), Qt::LeftButton);
  EXPECT_EQ(proposed, QStringLiteral("online-2026-12-15-1432.csv"));
  EXPECT_TRUE(QFile::exists(dir.filePath(proposed)));
  EXPECT_FALSE(session.sessionLog.unsaved());
  EXPECT_TRUE(status->text().contains(QStringLiteral("记录已保存"))) << status->text().toStdString();
  runUntil(31);
  EXPECT_TRUE(session.sessionLog.unsaved());
  EXPECT_FALSE(status->text().contains(QStringLiteral("记录已保存"))) << "a new frame came";
}

// 导出图形: both plots in one figure, the upper above the lower, the stages
// behind them and one legend line per trace shown.
TEST_F(Charts, TheFigureHoldsBothPlots) {
  LiveChartWindow w(session);
  on();
  runUntil(OnlineScript::kClosedResults + 2);
  const std::unique_ptr<QCustomPlot> fig = w.figure();
  ASSERT_EQ(fig->axisRects().size(), 2);
  // Shown: RefCO2, SampleCO2, StartCO2, EndCO2, CalCO2 above; RefRH, SampleRH, StartRH, EndRH, Pn below.
  EXPECT_EQ(fig->graphCount(), 10);
  EXPECT_EQ(fig->legend->itemCount(), 10);
  EXPECT_EQ(fig->axisRects()[1]->axis(QCPAxis::atBottom)->range(), w.plot(1)->xAxis->range());
  EXPECT_TRUE(fig->axisRects()[1]->axis(QCPAxis::atRight)->visible()) << "Pn's axis";
  EXPECT_EQ(fig->layer(QStringLiteral("spans"))->children().size(), 2) << "the stages behind each";
  w.setTraceShown(1, Trace::RefCO2, true);
  EXPECT_EQ(w.figure()->legend->itemCount(), 10) << "a trace on both plots is one legend line";

  // Through the button: a name typed without its ending takes the PNG's, at the size last chosen.
  QTemporaryDir dir;
  w.runSaveDialog = [&](QFileDialog& d) {
    d.selectFile(dir.filePath(QStringLiteral("live")));
    return true;
  };
  w.runFigureDialog = [](app::FigureOptionsDialog&) { return true; };
  QTest::mouseClick(w.exportButton(), Qt::LeftButton);
  const QImage image(dir.filePath(QStringLiteral("live.png")));
  EXPECT_EQ(image.size(), app::figurePixels(app::lastFigureOptions()));
  EXPECT_TRUE(w.exportFigure(dir.filePath(QStringLiteral("live.txt")), app::FigureOptions{}));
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
// QT_QPA_PLATFORM=xcb) the window is shown over a whole session so far, two
// runs and the settled end of the third open-path measurement, and the
// screen grabbed into <dir>/live-charts.png; its figure into live-charts-figure.png.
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
  runUntil(2 * OnlineScript::kRunSeconds + OnlineScript::kOpenResults - 4);
  w.setSpanSeconds(0);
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
  // And the window's figure of both plots, as 导出图形 writes it.
  EXPECT_FALSE(w.exportFigure(dir + QStringLiteral("/live-charts-figure.png"), app::FigureOptions{}));
  if (english) i18n::useLanguage(i18n::Language::Chinese);
}

}  // namespace
