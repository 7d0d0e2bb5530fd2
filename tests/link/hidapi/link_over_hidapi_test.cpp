// The instrument link's own handlers over the hidapi platform: a keyboard
// plugged in during a download costs no packet.
#include "link/link.h"
#include "platform_fixture.h"
#include "support/fake_window.h"

namespace fake_hid {
namespace {

using common::Ctl;

// Connects the platform's two events to the link's handlers and leaves the rest of the fixture as
// it is. The tests therefore act on the fake hidapi at one end and look at the link and its window
// at the other.
class LinkOverHidapi : public PlatformFixture {
 protected:
  void SetUp() override {
    PlatformFixture::SetUp();
    makePlatform();
    link = std::make_unique<ilink::Link>(*platform, window);
    platform->OnDeviceChange = [this] { link->HidDev1DeviceChange(); };
    platform->OnDeviceData = [this](ilink::HidDevice&) { link->HidDev1DeviceData(); };
  }

  // Declared before link, which is built on it, so it is destroyed after link.
  testing_support::FakeWindow window;
  std::unique_ptr<ilink::Link> link;
};

TEST_F(LinkOverHidapi, AKeyboardPluggedInDuringADownloadCostsNoPacket) {
  std::vector<uint32_t> packets;
  ilink::HidDevice* firstDevice = nullptr;
  link->setSteps({nullptr,
                  [&](const uint8_t* payload) {
                    packets.push_back(sequenceOf(payload));
                    // The hundredth packet is number 99, in the middle of the 300 fed below.
                    if (packets.size() == 100) {
                      // Noted before the device change, to show afterwards that the link has taken
                      // a new object.
                      firstDevice = link->ActiveDevice;
                      fake->attach("/dev/hidraw0", 0x046D, 0xC31C);
                      platform->checkDeviceSet();  // the device change, nested in this data event
                    }
                  },
                  nullptr});
  platform->start();
  ASSERT_TRUE(pumpUntil([&] { return link->DeviceConnected; }));
  // Set once the instrument is connected, so the payloads fed next go to the second of the three
  // steps.
  link->setLinkState(ilink::StateReceiving);

  fake->feed(kInstrumentPath, 0, 300);
  ASSERT_TRUE(fake->waitIdle(kInstrumentPath));
  ASSERT_TRUE(pumpUntil([&] { return packets.size() >= 300; }));
  pump();

  // Equal to 0 to 299 in order: nothing lost, doubled or overtaken across the nested device
  // change.
  EXPECT_EQ(packets, range(0, 300));
  ASSERT_TRUE(link->DeviceConnected);
  // The link released the device and checked it out again. The keyboard's hidraw0 now sorts ahead
  // of the instrument, so the index has moved while the path stays the same.
  EXPECT_NE(link->ActiveDevice, firstDevice);
  EXPECT_EQ(link->ActiveDevice->Attributes().path, kInstrumentPath);
  EXPECT_TRUE(window[Ctl::BtnTrans].enabled);
  EXPECT_EQ(window.message, ilink::textInstrumentFound());

  // The next block request goes out on the kept node.
  link->SendCommand(ilink::CmdReadBlock, 300);
  // Held to the end of the test, so the fields of the Wire are read directly below.
  std::lock_guard lock(fake->wire->mutex);
  ASSERT_EQ(fake->wire->written.size(), 1u);
  EXPECT_EQ(fake->wire->written[0].size(), ilink::kReportSize);
  // Byte 0 is the report ID; the command fills bytes 1 to 4 and its argument bytes 5 to 8.
  EXPECT_EQ(ilink::readU32(&fake->wire->written[0][1]), ilink::CmdReadBlock);
  EXPECT_EQ(ilink::readU32(&fake->wire->written[0][5]), 300u);
  EXPECT_EQ(fake->wire->openConnections, 1);
}

TEST_F(LinkOverHidapi, AnInstrumentOpenedOnARetryIsFoundWithoutTheErrorText) {
  fake->unopenable.insert(kInstrumentPath);
  platform->start();
  ASSERT_TRUE(pumpUntil([&] { return link->DeviceConnected; }));
  // Connected means that the instrument was found in the list. Its node may still be closed, and
  // then the window shows the error text.
  EXPECT_FALSE(link->ActiveDevice->isOpen());
  EXPECT_TRUE(window.message.contains(ilink::textCannotOpen()));

  fake->unopenable.clear();  // udev has applied the node's permissions
  // The pointer is tested first because the link can be without a device, as after an unplug.
  ASSERT_TRUE(pumpUntil([&] { return link->ActiveDevice && link->ActiveDevice->isOpen(); }));
  // Lets the device change that follows the late opening reach the link, which then replaces the
  // error text.
  pump();
  EXPECT_EQ(window.message, ilink::textInstrumentFound());
  EXPECT_TRUE(window[Ctl::BtnOnLine].enabled);
  EXPECT_EQ(openConnections(), 1);
}

TEST_F(LinkOverHidapi, UnplugReleasesTheInstrumentAndItsReportsStop) {
  std::vector<uint32_t> packets;
  link->setSteps({nullptr, [&](const uint8_t* p) { packets.push_back(sequenceOf(p)); }, nullptr});
  // Leaves one device in the list after the unplug, so the link has to miss the instrument itself
  // and not merely find an empty list.
  fake->attach("/dev/hidraw0", 0x046D, 0xC31C);
  platform->start();
  ASSERT_TRUE(pumpUntil([&] { return link->DeviceConnected; }));
  link->setLinkState(ilink::StateReceiving);

  fake->feed(kInstrumentPath, 0, 20);
  ASSERT_TRUE(fake->waitIdle(kInstrumentPath));
  // An unplug has two sides: reads on the open node fail, and the node leaves the list. detach()
  // alone would leave the reader waiting.
  fake->setFailed(kInstrumentPath, true);
  fake->detach(kInstrumentPath);
  platform->checkDeviceSet();  // before the queued reports were handed over
  pump();

  EXPECT_FALSE(link->DeviceConnected);
  EXPECT_EQ(link->ActiveDevice, nullptr);
  // The 20 reports were queued but not yet handed over, and the release discards them.
  EXPECT_TRUE(packets.empty());
  EXPECT_FALSE(window[Ctl::BtnTrans].enabled);
  EXPECT_EQ(window.message, ilink::textConnectInstrument());
  // The close may finish after the release, so the test pumps until it has.
  EXPECT_TRUE(pumpUntil([&] { return openConnections() == 0; }));
  EXPECT_FALSE(closedDuringRead());
}

}  // namespace
}  // namespace fake_hid
