#include "online/online_work.h"

#include <QCoreApplication>

#include "online/live_display.h"
#include "online/live_status_frame.h"

#include "common/log_categories.h"
#include "common/number_format.h"

#include <algorithm>

namespace online {

using common::Ctl;
using namespace ilink;

namespace {

const int kPollIntervalMs = 500;

// BtnOnLine while online work is on and once it is off again. The window
// starts with another off-hint, without "仪器".
QString captionOn() { return QCoreApplication::translate("Online", "断开联机"); }
QString hintOn() { return QCoreApplication::translate("Online", "停止显示测量过程"); }
QString captionOff() { return QCoreApplication::translate("Online", "联机工作"); }
QString hintOff() { return QCoreApplication::translate("Online", "计算机实时显示仪器测量过程"); }

}  // namespace

QString textOnlineFailed() { return QCoreApplication::translate("Online", "联机失败，请在预热界面下执行联机操作。"); }

OnlineWork::OnlineWork(ilink::Link& link, common::WindowPort& window)
    : wallClock([](double) { return QDateTime::currentDateTime(); }), link_(link), window_(window) {
  // A download takes the link: online work is over, without a stop command.
  linkListener_ = link_.addStateListener([this](int32_t state) {
    if (state == StateAwaitCount) OnlineActive = false;
  });
}

OnlineWork::~OnlineWork() { link_.removeStateListener(linkListener_); }

void OnlineWork::BtnOnLineClick() {
  if (!link_.DeviceConnected) return;
  window_.setEnabled(Ctl::BtnTrans, false);
  window_.setActivePage(Ctl::TabSheet2);
  window_.replaceMessage(QStringLiteral(" "));
  if (OnlineActive) {
    qCDebug(common::lcOnline) << "online work stopped";
    OnlineActive = false;
    window_.setTimerEnabled(false);
    // Set before the command: the answer to the stop is dropped.
    link_.setLinkState(StateIdle);
    window_.setText(Ctl::BtnOnLine, captionOff());
    window_.setHint(Ctl::BtnOnLine, hintOff());
    link_.SendCommand(CmdOnline, OnlineArgStop);
  } else {
    OnlineActive = true;
    pollTicks_ = 0;
    ++session_;
    qCDebug(common::lcOnline) << "online work started, session" << session_;
    window_.setText(Ctl::BtnOnLine, captionOn());
    window_.setHint(Ctl::BtnOnLine, hintOn());
    window_.setActivePage(Ctl::TabSheet2);
    window_.setEnabled(Ctl::TabSheet1, false);
    window_.setEnabled(Ctl::TabSheet2, true);
    window_.setTimerInterval(kPollIntervalMs);
    window_.setTimerEnabled(true);
    // Set before the command: the answer to the start is already a status answer.
    link_.setLinkState(StateOnline);
    link_.SendCommand(CmdOnline, OnlineArgStart);
  }
}

void OnlineWork::Timer1Timer() {
  // While the instrument is away the timer goes on; polls resume when it is back.
  if (OnlineActive) ++pollTicks_;
  if (!link_.DeviceConnected || link_.LinkState != StateOnline) return;
  link_.SendCommand(CmdOnline, OnlineArgPoll);
}

void OnlineWork::statusAnswerStep(const uint8_t* payload) {
  if (LiveStatusFrame::isStatusFrame(payload)) {
    ShowWorkAndMeasInfo(window_, LiveStatusFrame(payload), CurrentFileName);
    handOn(payload);
    return;
  }
  // The instrument is not in online mode (not started from its warm-up
  // screen); it is not told to stop.
  qCDebug(common::lcOnline) << "online work failed: the answer is no status frame";
  OnlineActive = false;
  window_.setTimerEnabled(false);
  link_.setLinkState(StateIdle);
  window_.setText(Ctl::BtnOnLine, captionOff());
  window_.setHint(Ctl::BtnOnLine, hintOff());
  window_.replaceMessage(textOnlineFailed());
  window_.setEnabled(Ctl::BtnTrans, true);
  // A copy: a listener may remove itself.
  const auto listeners = failureListeners_;
  for (const auto& [id, listener] : listeners) listener();
}

void OnlineWork::handOn(const uint8_t* payload) {
  LiveFrame frame;
  frame.seconds = double(pollTicks_) * kPollIntervalMs / 1000.0;
  frame.session = session_;
  std::copy(payload, payload + frame.payload.size(), frame.payload.begin());
  frame.clock = wallClock(frame.seconds);
  const uint16_t stage = frame.stage();
  if (stage == StageOpenParams || stage == StageClosedParams) frame.fileName = CurrentFileName;
  else if (isGasStage(stage))
    frame.fileName = CurrentFileName + common::formatPattern(frame.raw().FileNumber(), common::kP0000);
  if (frame.session != stability_.session()) lastGasVerdict_.reset();
  stability_.add(frame);
  if (stage == StageOpenGas) {
    frame.stability = stability_.current();
    lastGasVerdict_ = frame.stability;
  } else if (stage == StageOpenResults) {
    // The result keeps the verdict under which it was taken.
    frame.stability = lastGasVerdict_;
  } else {
    lastGasVerdict_.reset();
  }
  const auto listeners = frameListeners_;
  for (const auto& [id, listener] : listeners) listener(frame);
}

void OnlineWork::setStabilityLimits(const StabilityLimits& limits) {
  if (limits == stability_.limits()) return;
  stability_.setLimits(limits);
  if (limitsChanged) limitsChanged(limits);
}

int OnlineWork::addFrameListener(std::function<void(const LiveFrame&)> listener) {
  frameListeners_.emplace(nextId_, std::move(listener));
  return nextId_++;
}

int OnlineWork::addFailureListener(std::function<void()> listener) {
  failureListeners_.emplace(nextId_, std::move(listener));
  return nextId_++;
}

void OnlineWork::removeListener(int id) {
  frameListeners_.erase(id);
  failureListeners_.erase(id);
}

}  // namespace online
