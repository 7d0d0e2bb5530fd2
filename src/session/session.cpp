/*
 * Connects the instrument link with online work and the download, and watches a running download
 * for silence. Reports reach countReply and packet through the steps given to the link; both pass
 * the payload on first and then update the stall watch from the result. The window's actions and
 * the platform's device changes come in through the other methods. FormShow starts the platform,
 * so nothing is listed before it runs.
 */
#include "session/session.h"

#include "common/log_categories.h"

#include <cstdlib>
#include <ctime>
#ifdef _WIN32
#include <windows.h>
#endif

namespace session {

namespace {
// Read once per packet: the coarse clock costs a few nanoseconds, and a few
// milliseconds of resolution are nothing against a 10 s silence.
int64_t coarseClockMs() {
#ifdef _WIN32
  return int64_t(GetTickCount64());
#else
  // A monotonic clock does not jump when the time of day is set, so a silence is measured
  // correctly. 5 s and 250000000 ns give 5250.
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
  return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
#endif
}
}  // namespace

using common::Ctl;

Session::Session(ilink::HidPlatform& platform, common::WindowPort& window, download::TablePort& table)
    : clockMs(coarseClockMs),
      exitAction([] { std::_Exit(0); }),
      link(platform, window),
      online(link, window),
      download(link, window, table),
      platform_(platform),
      window_(window) {
  link.setSteps({
      [this](const uint8_t* p) { countReply(p); },
      [this](const uint8_t* p) { packet(p); },
      [this](const uint8_t* p) { online.statusAnswerStep(p); },
  });
  online.addFrameListener([this](const online::LiveFrame& f) { sessionLog.add(f); });
  platform_.OnDeviceChange = [this] { deviceChange(); };
  platform_.OnDeviceData = [this](ilink::HidDevice&) { link.HidDev1DeviceData(); };
  stallTimer_.setInterval(1000);
  QObject::connect(&stallTimer_, &QTimer::timeout, [this] { checkStall(); });
}

Session::~Session() {
  // The handlers capture this and the platform is only referenced, so a later device event must
  // not find them.
  platform_.OnDeviceChange = nullptr;
  platform_.OnDeviceData = nullptr;
}

void Session::FormShow() {
  window_.setEnabled(Ctl::TabSheet1, false);
  window_.setEnabled(Ctl::TabSheet2, false);
  window_.setTimerEnabled(false);
  link.setLinkState(ilink::StateIdle);
  link.enumerate();
  platform_.start();
}

void Session::deviceChange() {
  // Taken before the link handles the change, which may alter the state that downloadRunning
  // reads.
  const bool downloading = downloadRunning();
  link.HidDev1DeviceChange();
  if (downloading && !link.DeviceConnected) {
    qCDebug(common::lcDownload) << "download cut: the instrument went away after" << download.PacketsReceived
                                << "packets";
    if (downloadCut) downloadCut();
  }
  if (afterDeviceChange) afterDeviceChange();
}

bool Session::downloadRunning() const {
  const int32_t state = link.LinkState;
  // The link state alone is not enough: after a count of zero it still waits, but countReply has
  // stopped the watch.
  return stall_.running() && (state == ilink::StateAwaitCount || state == ilink::StateReceiving);
}

void Session::BtnTransClick() {
  download.BtnTransClick();
  // The watch starts only if the click really left the link waiting for a count.
  if (link.LinkState == ilink::StateAwaitCount) stall_.heard(clockMs());
}

void Session::abandonDownload() {
  link.setLinkState(ilink::StateIdle);
  stall_.stop();
  window_.setEnabled(Ctl::BtnTrans, true);
}

void Session::enableStallNotice(bool on) {
  stallNotice_ = on;
  if (on) stallTimer_.start();
  else stallTimer_.stop();
}

void Session::checkStall() {
  if (!stallNotice_ || !stall_.silent(clockMs())) return;
  qCDebug(common::lcDownload) << "stall: no report for 10 s in link state" << link.LinkState << "after"
                              << download.PacketsReceived << "packets";
  window_.appendMessage(download::textInstrumentSilent());
}

void Session::countReply(const uint8_t* payload) {
  download.countReplyStep(payload);
  // A late status answer of online work is not the count: the silence goes on.
  if (ilink::readU32(payload) == ilink::StatusTag) return;
  // No records leaves the link waiting by design: nothing more is due.
  if (download.StoredRecordCount == 0) stall_.stop();
  else stall_.heard(clockMs());
}

void Session::packet(const uint8_t* payload) {
  const uint32_t before = download.PacketsReceived;
  download.packetStep(payload);
  // An idle link after the step means the download has ended. Otherwise only a report that changed
  // PacketsReceived restarts the silence; others do not count as progress.
  if (link.LinkState == ilink::StateIdle) stall_.stop();
  else if (download.PacketsReceived != before) stall_.heard(clockMs());
}

void Session::exitProgram() {
  // Must come before exitAction, which by default ends the process without running destructors.
  if (link.DeviceConnected && online.OnlineActive) link.SendCommand(ilink::CmdOnline, ilink::OnlineArgStop);
  exitAction();
}

}  // namespace session
