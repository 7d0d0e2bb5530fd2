/*
 * Draws one live status frame on the online page. ShowWorkAndMeasInfo picks a function by work
 * stage, and that function sets texts, colours and visibility through the window port. A
 * measurement builds up over several stages: set-up lights the stage label and opens the parameter
 * panel, the gas stage adds the gas panels, and the results stage adds the last one. The later two
 * leave alone what the earlier ones set, so the page depends on the order in which frames arrive.
 * The file name travels from set-up to the gas stage in the caller's currentFileName.
 */
#include "online/live_display.h"

#include <QCoreApplication>

#include "common/number_format.h"

namespace online {

using common::clGray;
using common::clLime;
using common::Ctl;
using common::formatPattern;
using common::formatUnsigned;

namespace {

// Stage column and the four panels, for the stages that set all of them.
void showStageAndPanels(common::WindowPort& w, Ctl litLabel, bool parameterPanel) {
  // Lights one label and greys the others. A value that is none of the three, such as Ctl::Count,
  // greys them all.
  for (Ctl label : {Ctl::LabelA, Ctl::LabelB, Ctl::LabelC}) w.setColor(label, label == litLabel ? clLime : clGray);
  w.setVisible(Ctl::GroupBox2, parameterPanel);
  // The gas and result panels are closed here, which clears away the measurement before;
  // showGasReadings and showResults open them again.
  w.setVisible(Ctl::GroupBox3, false);
  w.setVisible(Ctl::GroupBox4, false);
  w.setVisible(Ctl::GroupBox5, false);
}

// The right column of the parameter panel (rows 3, 5 and 7): prompt, box, unit.
void showRightColumn(common::WindowPort& w, bool on) {
  for (Ctl c : {Ctl::LabelP3, Ctl::EditD3, Ctl::LabelD3, Ctl::LabelP5, Ctl::EditD5, Ctl::LabelD5, Ctl::LabelP7,
                Ctl::EditD7, Ctl::LabelD7})
    w.setVisible(c, on);
}

void showWarmUp(common::WindowPort& w, const LiveStatusFrame& f) {
  const QString kPurpose = QCoreApplication::translate("Online", "预热的目的是等待仪器各部件达到稳定的工作状态。");
  const QString kTimer = QCoreApplication::translate("Online", "计时[S]:");
  showStageAndPanels(w, Ctl::LabelA, false);
  // replaceMessage has to come first, since it discards the text of the previous frame;
  // appendMessage then adds the timer below.
  w.replaceMessage(kPurpose);
  w.appendMessage(kTimer + formatUnsigned(f.TimerSeconds()));
}

void showCalibration(common::WindowPort& w, const LiveStatusFrame& f) {
  const QString kZero = QCoreApplication::translate("Online", "调零:在[IN][OUT]口接入碱石灰管，然后按[开始调零]。");
  const QString kSpan =
      QCoreApplication::translate("Online", "调满:在[IN]口通入已知CO2浓度的气体并输入其浓度值，然后按[开始调满]。");
  showStageAndPanels(w, Ctl::LabelB, false);
  // A timer of zero means that no calibration step is running, so the instructions are shown.
  // Otherwise the readings take their place: CO2B with its unit, then CO2A, then the timer.
  if (f.TimerSeconds() == 0) {
    w.replaceMessage(kZero);
    w.appendMessage(QStringLiteral(" "));
    w.appendMessage(kSpan);
  } else {
    w.replaceMessage(QStringLiteral("CO2-->") + formatUnsigned(f.CO2B()) + QStringLiteral(" ppm"));
    w.appendMessage(formatUnsigned(f.CO2A()));
    w.appendMessage(formatUnsigned(f.TimerSeconds()));
  }
}

// Serves both paths: the row 2 prompt and unit tell whether FlowOrVolume is a flow (open) or a
// chamber volume (closed).
void showSetUp(common::WindowPort& w, const LiveStatusFrame& f, QString& currentFileName) {
  const bool open = f.WorkStage() == StageOpenParams;
  showStageAndPanels(w, Ctl::LabelC, true);
  // Rows 3, 5 and 7 have no content during set-up; hiding them keeps the readings of an earlier
  // measurement out of sight.
  showRightColumn(w, false);

  w.setText(Ctl::LabelP1, QCoreApplication::translate("Online", "文件名:"));
  w.setText(Ctl::LabelP4, QCoreApplication::translate("Online", "叶片面积:"));
  w.setText(Ctl::LabelD4, QStringLiteral("cm2"));
  w.setText(Ctl::LabelP6, QCoreApplication::translate("Online", "LED光源:"));
  w.setText(Ctl::LabelD6, QStringLiteral("umol/(m2s)"));
  if (open) {
    w.setText(Ctl::LabelC, QCoreApplication::translate("Online", "光合测量(开路)"));
    w.setText(Ctl::LabelP2, QCoreApplication::translate("Online", "空气流量:"));
    w.setText(Ctl::LabelD2, QStringLiteral("L/min"));
  } else {
    w.setText(Ctl::LabelC, QCoreApplication::translate("Online", "光合测量(闭路)"));
    w.setText(Ctl::LabelP2, QCoreApplication::translate("Online", "叶室容积:"));
    w.setText(Ctl::LabelD2, QStringLiteral("L"));
  }

  // Kept in the caller's string because showGasReadings takes the name from there and not from its
  // own frame.
  currentFileName = f.FileName();
  w.setText(Ctl::EditD1, currentFileName);
  w.setText(Ctl::EditD2, formatPattern(f.FlowOrVolume(), common::kP0_00));
  w.setText(Ctl::EditD4, formatPattern(f.LeafArea(), common::kP0_00));
  w.setText(Ctl::EditD6, formatUnsigned(f.PAR()));
}

// Neither the stage column nor GroupBox2 is touched, so both stay as an earlier frame left them,
// normally the set-up one.
void showGasReadings(common::WindowPort& w, const LiveStatusFrame& f, const QString& currentFileName) {
  const bool open = f.WorkStage() == StageOpenGas;
  const QString kCelsius = QStringLiteral("℃");
  w.setVisible(Ctl::GroupBox3, true);
  w.setVisible(Ctl::GroupBox4, f.CO2B() != 0);  // no end gas yet
  showRightColumn(w, true);

  // Set-up uses the same rows for other things, so the prompts and units are written again. Leaf
  // area moves from row 4 to row 3 and PAR from row 6 to row 5, which frees rows 4 and 6 for
  // pressure and air temperature.
  w.setText(Ctl::LabelP1, QCoreApplication::translate("Online", "文件名:"));
  w.setText(Ctl::LabelP2, open ? QCoreApplication::translate("Online", "空气流量:")
                               : QCoreApplication::translate("Online", "叶室容积:"));
  w.setText(Ctl::LabelD2, open ? QStringLiteral("L/min") : QStringLiteral("L"));
  w.setText(Ctl::LabelP3, QCoreApplication::translate("Online", "叶面积:"));
  w.setText(Ctl::LabelD3, QStringLiteral("cm2"));
  w.setText(Ctl::LabelP4, QCoreApplication::translate("Online", "大气压强:"));
  w.setText(Ctl::LabelD4, QStringLiteral("bar"));
  w.setText(Ctl::LabelP5, QStringLiteral("PAR:"));
  w.setText(Ctl::LabelD5, QStringLiteral("umol/(m2s)"));
  w.setText(Ctl::LabelP6, QCoreApplication::translate("Online", "空气温度:"));
  w.setText(Ctl::LabelD6, kCelsius);
  w.setText(Ctl::LabelP7, open ? QCoreApplication::translate("Online", "叶片温度:")
                               : QCoreApplication::translate("Online", "测量计时:"));
  w.setText(Ctl::LabelD7, open ? kCelsius : QStringLiteral("S"));
  w.setText(Ctl::GroupBox3,
            open ? QCoreApplication::translate("Online", "参考气") : QCoreApplication::translate("Online", "起始气"));
  w.setText(Ctl::GroupBox4,
            open ? QCoreApplication::translate("Online", "测量气") : QCoreApplication::translate("Online", "终止气"));

  w.setText(Ctl::EditD1, currentFileName + formatPattern(f.FileNumber(), common::kP0000));
  w.setText(Ctl::EditD2, formatPattern(f.FlowOrVolume(), common::kP0_00));
  w.setText(Ctl::EditD3, formatPattern(f.LeafArea(), common::kP0_00));
  w.setText(Ctl::EditD4, formatPattern(f.pressureBar(), common::kP0_000));
  w.setText(Ctl::EditD5, formatUnsigned(f.PAR()));
  w.setText(Ctl::EditD6, formatPattern(f.airTempC(), common::kP0_0));
  // Row 7 is the leaf temperature on the open path and the timer on the closed one. Prompt, unit
  // and value must follow the same flag, or a number would stand beside the wrong unit.
  w.setText(Ctl::EditD7, open ? formatPattern(f.leafTempC(), common::kP0_0) : formatUnsigned(f.TimerSeconds()));

  w.setText(Ctl::EditCO2A, formatUnsigned(f.CO2A()));
  // Written even while CO2B is zero and GroupBox4 is hidden.
  w.setText(Ctl::EditCO2B, formatUnsigned(f.CO2B()));
  w.setText(Ctl::EditRHA, formatPattern(f.rhaPercent(), common::kP0_0));
  w.setText(Ctl::EditRHB, formatPattern(f.rhbPercent(), common::kP0_0));
}

void showResults(common::WindowPort& w, const LiveStatusFrame& f) {
  // The closed path computes Gs and Ci too, but the instrument shows only Pn and Tr for it.
  const bool open = f.WorkStage() == StageOpenResults;
  // Adds the result panel and leaves the others alone, so readings already on the page stay beside
  // the results.
  w.setVisible(Ctl::GroupBox5, true);
  // Set on each results frame in both directions, so a closed measurement hides what an open one
  // showed and the next open one brings it back.
  for (Ctl c : {Ctl::EditGs, Ctl::LabelGs, Ctl::LabelGsD, Ctl::EditCi, Ctl::LabelCi, Ctl::LabelCiD})
    w.setVisible(c, open);
  w.setText(Ctl::EditPn, formatPattern(f.Pn(), common::kP0_00));
  w.setText(Ctl::EditTr, formatPattern(f.Tr(), common::kP0_00));
  w.setText(Ctl::EditGs, formatPattern(f.Gs(), common::kP0_00));
  w.setText(Ctl::EditCi, formatPattern(f.Ci(), common::kP0_0));
}

void showNoStage(common::WindowPort& w) {
  const QString kDemoNote =
      QCoreApplication::translate("Online", "联机功能可用于演示CO2分析器校准及光合开/闭路测量过程。");
  // Ctl::Count stands for no label, so the whole stage column goes grey.
  showStageAndPanels(w, Ctl::Count, false);
  w.replaceMessage(kDemoNote);
}

}  // namespace

void ShowWorkAndMeasInfo(common::WindowPort& window, const LiveStatusFrame& frame, QString& currentFileName) {
  // The function shared by a pair tests for its open stage and treats anything else as closed; a
  // further stage added to one of these pairs would be drawn as closed. Stage values without a
  // case reach the default.
  switch (frame.WorkStage()) {
    case StageWarmUp: showWarmUp(window, frame); break;
    case StageCalibration: showCalibration(window, frame); break;
    case StageOpenParams:
    case StageClosedParams: showSetUp(window, frame, currentFileName); break;
    case StageOpenGas:
    case StageClosedGas: showGasReadings(window, frame, currentFileName); break;
    case StageOpenResults:
    case StageClosedResults: showResults(window, frame); break;
    default: showNoStage(window); break;
  }
}

}  // namespace online
