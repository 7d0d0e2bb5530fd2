/*
 * Ties the device platform, the link and the online and download parts together: platform events
 * go to the link, whose steps call back into the other two.
 */
#include "app/session.h"

#include <cstdlib>

namespace app {

using common::Ctl;

Session::Session(ilink::HidPlatform& platform, common::WindowPort& window)
    : exitAction([] { std::_Exit(0); }),
      link(platform, window),
      online(link, window),
      download(link, window, online.OnlineActive),
      platform_(platform),
      window_(window) {
  link.setSteps({
      [this](const uint8_t* p) { download.countReplyStep(p); },
      [this](const uint8_t* p) { download.packetStep(p); },
      [this](const uint8_t* p) { online.statusAnswerStep(p); },
  });
  platform_.OnDeviceChange = [this] { link.HidDev1DeviceChange(); };
  platform_.OnDeviceData = [this](ilink::HidDevice&) { link.HidDev1DeviceData(); };
}

Session::~Session() {
  // These callbacks hold this session's address, so they must go before it does.
  platform_.OnDeviceChange = nullptr;
  platform_.OnDeviceData = nullptr;
}

void Session::FormShow() {
  window_.setEnabled(Ctl::TabSheet1, false);
  window_.setEnabled(Ctl::TabSheet2, false);
  window_.setTimerEnabled(false);
  link.LinkState = ilink::StateIdle;
  link.enumerate();
  platform_.start();
}

void Session::exitProgram() {
  // The stop command must come before exitAction, which by default ends the process at once,
  // without destructors.
  if (link.DeviceConnected && online.OnlineActive) link.SendCommand(ilink::CmdOnline, ilink::OnlineArgStop);
  exitAction();
}

}  // namespace app
