// Finding and holding the instrument across device changes.
#include "session/session.h"
#include "link/link.h"
#include "sim/sim_instrument.h"
#include "sim/sim_platform.h"
#include "support/fake_window.h"

#include <gtest/gtest.h>

using common::Ctl;
using namespace ilink;

namespace {

enum class Dev { Instrument, Instrument2, Keyboard, Mouse, OtherProduct };

// Holds one session with two simulated instruments. Tests plug devices in, call start(), then
// change the devices and call processPending() again to have the session react. The session is
// declared after the platform and window it is built from.
struct Bench {
  testing_support::FakeWindow window;
  sim::SimPlatform platform;
  sim::SimInstrument first{QByteArray()}, second{QByteArray()};
  session::Session session{platform, window, window};
  // Keeps the latest path for each kind of device. Plugging the same kind again overwrites the
  // entry, so a check after a replug compares with the new path.
  std::map<Dev, std::string> paths;

  std::string plug(Dev d) {
    std::string p;
    switch (d) {
      case Dev::Instrument: p = platform.plugInstrument(&first); break;
      case Dev::Instrument2: p = platform.plugInstrument(&second); break;
      case Dev::Keyboard: p = platform.plugKeyboard(); break;
      case Dev::Mouse: p = platform.plugMouse(); break;
      case Dev::OtherProduct: p = platform.plugOtherProduct(); break;
    }
    paths[d] = p;
    return p;
  }
  // The order matters: FormShow() alone finds nothing, and the connection is made when
  // processPending() delivers the device-change notice.
  void start() {
    session.FormShow();
    platform.processPending();
  }
  bool transEnabled() { return window[Ctl::BtnTrans].enabled; }
  bool onlineEnabled() { return window[Ctl::BtnOnLine].enabled; }
};

TEST(Enumeration, AtStartUp) {
  // kDesign is the text the window shows before the session writes any message, so seeing it later
  // means that no message was set.
  const QString kConnect = textConnectInstrument(), kFound = textInstrumentFound(), kDesign = "RichEdit1";
  const struct Case {
    const char* name;
    std::vector<Dev> devices;
    bool connected;
    // Left empty when no device should be checked out; the test then expects an empty path.
    std::optional<Dev> checkedOut;
    bool buttons;
    QString message;
  } cases[] = {
      {"no device", {}, false, {}, true, kDesign},
      {"other devices only", {Dev::Keyboard, Dev::Mouse}, false, {}, false, kConnect},
      {"the instrument alone", {Dev::Instrument}, true, Dev::Instrument, true, kFound},
      {"a keyboard before the instrument", {Dev::Keyboard, Dev::Instrument}, true, Dev::Instrument, true, kFound},
      {"two instruments", {Dev::Instrument, Dev::Instrument2}, true, Dev::Instrument, true, kFound},
      {"the vendor with another product", {Dev::OtherProduct}, false, {}, false, kConnect},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh bench for each case keeps devices, buttons and messages from leaking into the next.
    Bench b;
    for (Dev d : c.devices) b.plug(d);
    b.session.FormShow();
    // The list is built only by the first device-change notice.
    EXPECT_FALSE(b.session.link.DeviceConnected);
    EXPECT_EQ(b.window.message, kDesign);
    b.platform.processPending();
    EXPECT_EQ(b.session.link.DeviceConnected, c.connected);
    EXPECT_EQ(b.platform.checkedOutPath(), c.checkedOut ? b.paths[*c.checkedOut] : std::string());
    EXPECT_EQ(b.session.link.ActiveDevice != nullptr, c.connected);
    EXPECT_EQ(b.transEnabled(), c.buttons);
    EXPECT_EQ(b.onlineEnabled(), c.buttons);
    EXPECT_EQ(b.window.message, c.message);
  }
}

TEST(Enumeration, UnplugAndReplug) {
  Bench b;
  // The keyboard keeps the device list from becoming empty when the instrument is unplugged. That
  // is what makes the buttons go off and the message change; without another device they would
  // stay as they were.
  b.plug(Dev::Keyboard);
  b.plug(Dev::Instrument);
  b.start();
  ASSERT_TRUE(b.session.link.DeviceConnected);

  b.platform.unplug(b.paths[Dev::Instrument]);
  b.platform.processPending();
  EXPECT_FALSE(b.session.link.DeviceConnected);
  EXPECT_EQ(b.session.link.ActiveDevice, nullptr);
  EXPECT_FALSE(b.transEnabled());
  EXPECT_FALSE(b.onlineEnabled());
  EXPECT_EQ(b.window.message, textConnectInstrument());

  // Goes through plug() so that paths holds the path of this second connection before it is
  // compared below.
  b.plug(Dev::Instrument);
  b.platform.processPending();
  EXPECT_TRUE(b.session.link.DeviceConnected);
  EXPECT_EQ(b.platform.checkedOutPath(), b.paths[Dev::Instrument]);
  EXPECT_TRUE(b.transEnabled());
  EXPECT_EQ(b.window.message, textInstrumentFound());
}

TEST(Enumeration, TheOnlyDeviceUnpluggedLeavesButtonsAndTextAlone) {
  Bench b;
  b.plug(Dev::Instrument);
  b.start();
  b.platform.unplug(b.paths[Dev::Instrument]);
  b.platform.processPending();
  EXPECT_FALSE(b.session.link.DeviceConnected);
  // The connection is dropped, but with an empty list the window is not updated, so the enabled
  // buttons and the found message remain from start().
  EXPECT_TRUE(b.transEnabled());
  EXPECT_TRUE(b.onlineEnabled());
  EXPECT_EQ(b.window.message, textInstrumentFound());
}

TEST(Enumeration, AKeyboardPluggedInWhileConnectedChecksTheInstrumentOutAgain) {
  Bench b;
  b.plug(Dev::Instrument);
  b.start();
  // Both buttons are switched off by hand so that the checks below can tell that the device change
  // switched them on again.
  b.window.setEnabled(Ctl::BtnTrans, false);  // as during a download
  b.window.setEnabled(Ctl::BtnOnLine, false);
  b.session.link.setLinkState(StateReceiving);

  b.plug(Dev::Keyboard);
  b.platform.processPending();
  EXPECT_TRUE(b.session.link.DeviceConnected);
  EXPECT_EQ(b.platform.checkedOutPath(), b.paths[Dev::Instrument]);
  EXPECT_NE(b.session.link.ActiveDevice, nullptr);
  EXPECT_TRUE(b.transEnabled());
  EXPECT_TRUE(b.onlineEnabled());
  EXPECT_EQ(b.window.message, textInstrumentFound());
  // Checking the instrument out again refreshes the window but leaves the link state alone, so a
  // transfer state survives an unrelated device being plugged in.
  EXPECT_EQ(b.session.link.LinkState, StateReceiving);
}

TEST(Enumeration, TheSecondInstrumentIsNeverUsedWhileTheFirstStays) {
  Bench b;
  b.plug(Dev::Instrument);
  b.plug(Dev::Instrument2);
  b.start();
  // The mouse forces another device change with both instruments present, which must choose the
  // first one again.
  b.plug(Dev::Mouse);
  b.platform.processPending();
  EXPECT_EQ(b.platform.checkedOutPath(), b.paths[Dev::Instrument]);
  b.session.link.SendCommand(CmdOnline, OnlineArgPoll);
  // Nothing clears the received reports here, so a count of exactly one also shows that connecting
  // sent none.
  EXPECT_EQ(b.first.received().size(), 1u);
  EXPECT_TRUE(b.second.received().empty());
}

TEST(Enumeration, AnInstrumentThatCannotBeOpenedIsCheckedOutWithAHint) {
  Bench b;
  // Calls the platform directly because plug() cannot pass openable, so paths has no entry for
  // this instrument.
  b.platform.plugInstrument(&b.first, /*openable=*/false);
  b.start();
  // Being connected means found and checked out, not opened: the flag is true and the button
  // enabled although nothing can be written. The hint follows the found message as a second line.
  EXPECT_TRUE(b.session.link.DeviceConnected);
  EXPECT_TRUE(b.transEnabled());
  const QStringList lines = b.window.messageLines();
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0], textInstrumentFound());
  EXPECT_EQ(lines[1], textCannotOpen());
#ifndef _WIN32
  // The fix for the package and for a build from source.
  EXPECT_TRUE(lines[1].contains("/usr/lib/udev/rules.d/70-phylomet.rules"));
  EXPECT_TRUE(lines[1].contains("udevadm control --reload"));
#endif
  // Sending to the unopened instrument must return quietly and deliver no report.
  b.session.link.SendCommand(CmdQueryCount);
  EXPECT_TRUE(b.first.received().empty());
}

}  // namespace
