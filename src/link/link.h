// The instrument link: finding and holding the instrument, the command and
// input report buffers, SendCommand, and the dispatch of each arriving report
// by LinkState to the download or to online work.
#pragma once

#include "common/window_port.h"
#include "link/hid_platform.h"
#include "link/protocol.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>

namespace ilink {

class Trace;

// Texts of the message panel while looking for the instrument.
QString textConnectInstrument();  // a device is offered while no instrument is held
QString textInstrumentFound();    // the offered device is the instrument
QString textCannotOpen();         // found, but its node cannot be opened

class Link {
 public:
  Link(HidPlatform& platform, common::WindowPort& window);
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // The steps behind the dispatch; each gets the 64 payload bytes.
  struct Steps {
    std::function<void(const uint8_t* payload)> countReply;    // StateAwaitCount
    std::function<void(const uint8_t* payload)> packet;        // StateReceiving
    std::function<void(const uint8_t* payload)> statusAnswer;  // StateOnline
  };
  void setSteps(Steps steps) { steps_ = std::move(steps); }
  void setTrace(Trace* trace) { trace_ = trace; }

  // Sends one command to ActiveDevice; without an argument, CommandArgument
  // keeps the value of the command before (only CmdQueryCount is sent so).
  void SendCommand(uint32_t code);
  void SendCommand(uint32_t code, uint32_t argument);

  // Handlers of the HID controller's events.
  bool HidDev1Enumerate(const HidDeviceInfo& device, int index);
  void HidDev1DeviceChange();
  void HidDev1DeviceData();
  // Enumerates the attached devices through HidDev1Enumerate.
  void enumerate();

  HidPlatform& platform() { return platform_; }

  // The one way LinkState changes: the download and online work ask for
  // their state here. Each state listener hears of a change once, after it is
  // made; asking for the state the link is already in tells no one.
  void setLinkState(int32_t state);
  // The returned id removes the listener.
  int addStateListener(std::function<void(int32_t state)> listener);
  void removeStateListener(int id);

  // Module state of the link. LinkState is read here and changed only
  // through setLinkState.
  const int32_t& LinkState = linkState_;
  bool DeviceConnected = false;
  HidDevice* ActiveDevice = nullptr;
  std::array<uint8_t, kReportSize> CommandReport{};
  uint32_t CommandCode = 0;
  uint32_t CommandArgument = 0;
  std::array<uint8_t, kReportSize> InputReport{};

 private:
  void writeCommand();

  HidPlatform& platform_;
  common::WindowPort& window_;
  Steps steps_;
  Trace* trace_ = nullptr;
  int32_t linkState_ = StateIdle;
  int nextListenerId_ = 1;
  std::map<int, std::function<void(int32_t)>> stateListeners_;
};

}  // namespace ilink
