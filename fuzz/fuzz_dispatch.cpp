// The dispatch by LinkState over an arbitrary sequence of events through
// session::Session: reports handed straight to the checked-out instrument, the
// transfer and online buttons, poll ticks, radio refills and device changes.
// After every event: DownloadLength stays within the buffer and matches the
// packets stored, a packet that arrives while receiving lands exactly behind
// the ones before (or nowhere once the buffer is full), and LinkState holds
// one of its four values. The input is a list of events, each an opcode byte
// (taken mod 9, see step()) followed by its operand bytes.
#include "session/session.h"
#include "byte_reader.h"
#include "download/results_table.h"
#include "support/fake_window.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using common::Ctl;

// The harness's own loops need no coverage feedback; a burst runs them
// hundreds of thousands of times.
#define HARNESS __attribute__((no_sanitize("coverage")))

void fail(const char* why) {
  std::fprintf(stderr, "%s\n", why);
  std::abort();
}

class FuzzDevice : public ilink::HidDevice {
 public:
  FuzzDevice(ilink::HidDeviceInfo info, bool open) : info_(std::move(info)), open_(open) {}
  const ilink::HidDeviceInfo& Attributes() const override { return info_; }
  ilink::HidCaps Caps() const override { return {}; }
  bool isOpen() const override { return open_; }
  bool WriteFile(const uint8_t* report, size_t length) override {
    if (!checkedOut || length == 0 || report[0] != 0) fail("write to a device not checked out or without report ID 0");
    return open_;
  }
  HARNESS bool ReadFile(uint8_t* report, size_t length) override {
    if (!checkedOut || !pending) fail("read without a data event");
    const size_t n = std::min(length, current.size());
    std::memcpy(report, current.data(), n);
    pending = false;
    return true;
  }

  bool checkedOut = false;
  bool pending = false;
  std::array<uint8_t, ilink::kReportSize> current{};  // report ID 0, then the payload

 private:
  ilink::HidDeviceInfo info_;
  bool open_;
};

// A device list that the input rewrites; device objects live for the whole
// input, as a released one may still be referenced until its check-in.
class FuzzPlatform : public ilink::HidPlatform {
 public:
  void Enumerate(const EnumerateCallback& onEnumerate) override {
    for (size_t i = 0; i < listed_.size(); ++i)
      if (!onEnumerate(listed_[i]->Attributes(), int(i))) return;
  }
  ilink::HidDevice* CheckOutByIndex(int index) override {
    if (index < 0 || size_t(index) >= listed_.size()) fail("check-out of an index not listed");
    FuzzDevice* d = listed_[size_t(index)];
    if (d->checkedOut) fail("device checked out twice");
    d->checkedOut = true;
    return d;
  }
  void CheckIn(ilink::HidDevice* device) override {
    auto* d = static_cast<FuzzDevice*>(device);
    if (!d->checkedOut) fail("check-in of a device not checked out");
    d->checkedOut = false;
  }
  void start() override {}

  // bits: 0 instrument attached, 1 a keyboard listed before it, 2 its node
  // cannot be opened. The instrument keeps its device object while attached.
  void reset() {
    owned_.clear();
    listed_.clear();
    instrument_ = nullptr;
  }
  void replug(uint8_t bits) {
    listed_.clear();
    if (bits & 2) listed_.push_back(make({"/dev/hidraw1", 0x046D, 0xC31C, {}, {}}, true));
    if (bits & 1) {
      if (!instrument_ || instrument_->isOpen() == bool(bits & 4)) {
        instrument_ =
            make({"/dev/hidraw0", ilink::InstrumentVendorID, ilink::InstrumentProductID, {}, {}}, !(bits & 4));
      }
      listed_.push_back(instrument_);
    } else {
      instrument_ = nullptr;
    }
  }
  // The instrument when it is attached and checked out.
  HARNESS FuzzDevice* heldInstrument() const { return instrument_ && instrument_->checkedOut ? instrument_ : nullptr; }

 private:
  FuzzDevice* make(ilink::HidDeviceInfo info, bool open) {
    owned_.push_back(std::make_unique<FuzzDevice>(std::move(info), open));
    return owned_.back().get();
  }
  std::vector<std::unique_ptr<FuzzDevice>> owned_;
  std::vector<FuzzDevice*> listed_;
  FuzzDevice* instrument_ = nullptr;
};

// One session for the whole run: a new one zeroes a fresh 8 MiB buffer, and
// its page faults alone took 70 ms an input. reset() puts back everything a
// new session starts with, so that each input still runs on its own.
struct Harness {
  FuzzPlatform platform;
  testing_support::FakeWindow window;
  session::Session session{platform, window, window};
  std::unique_ptr<download::ResultsTable> table;
  std::array<uint8_t, ilink::kPayloadSize> last{};

  Harness() {
    session.exitAction = [] { fail("exit"); };
  }

  void reset() {
    platform.reset();
    window = testing_support::FakeWindow();
    table = std::make_unique<download::ResultsTable>();
    window.onFill = [this](download::PathMode mode) {
      table->fill(session.download.buffer(), download::kDownloadBufferSize, mode);
    };
    last.fill(0);

    ilink::Link& l = session.link;
    l.setLinkState(ilink::StateIdle);
    l.DeviceConnected = false;
    l.ActiveDevice = nullptr;
    l.CommandReport.fill(0);
    l.CommandCode = l.CommandArgument = 0;
    l.InputReport.fill(0);
    session.online.OnlineActive = false;
    session.online.CurrentFileName.clear();
    download::Download& d = session.download;
    std::memset(d.DownloadBuffer.get(), 0, download::kDownloadBufferSize);
    d.DownloadLength = 0;
    d.ExpectedPackets = 0;
    d.StoredRecordCount = 0;
    d.PacketsReceived = 0;
  }

  HARNESS void checkState() const {
    const auto& d = session.download;
    const int32_t s = session.link.LinkState;
    if (s != ilink::StateIdle && s != ilink::StateAwaitCount && s != ilink::StateReceiving && s != ilink::StateOnline)
      fail("LinkState outside its four values");
    if (d.DownloadLength < 0 || size_t(d.DownloadLength) > download::kDownloadBufferSize)
      fail("DownloadLength outside the buffer");
    if (size_t(d.DownloadLength) != size_t(d.PacketsReceived) * download::kPacketSize)
      fail("DownloadLength differs from the packets stored");
  }

  HARNESS void deliver(const uint8_t* payload) {
    FuzzDevice* dev = platform.heldInstrument();
    if (!dev) return;
    dev->current[0] = 0;
    std::memcpy(&dev->current[1], payload, ilink::kPayloadSize);
    dev->pending = true;

    const bool receiving = session.link.LinkState == ilink::StateReceiving;
    const size_t before = size_t(session.download.DownloadLength);
    platform.OnDeviceData(*dev);
    if (!receiving) return;
    const size_t after = size_t(session.download.DownloadLength);
    if (before + download::kPacketSize > download::kDownloadBufferSize) {
      if (after != before) fail("packet stored into a full buffer");
    } else if (after != before + download::kPacketSize ||
               std::memcmp(session.download.buffer() + before, payload, download::kPacketSize) != 0) {
      fail("packet not stored behind the ones before");
    }
  }

  // The middle of a long download without 2 us a packet through the whole
  // path: whole blocks of the last report stored as the packet step would, as
  // far as the instrument's count allows and leaving at least two blocks of
  // room, so that the packets at the end of the buffer come the normal way.
  void skipAhead(uint8_t operand) {
    download::Download& d = session.download;
    if (session.link.LinkState != ilink::StateReceiving || !platform.heldInstrument()) return;
    if (d.PacketsReceived % download::kPacketsPerBlock != 0) return;
    const uint64_t block = download::kPacketsPerBlock;
    const uint64_t byCount =
        (uint64_t(d.ExpectedPackets) - std::min<uint64_t>(d.ExpectedPackets, d.PacketsReceived)) / block;
    const uint64_t room = (download::kBufferPackets - d.PacketsReceived) / block;
    const uint64_t blocks = std::min({uint64_t(operand + 1) * 64, byCount, room >= 2 ? room - 2 : 0});
    for (uint64_t i = 0; i < blocks * block; ++i) {
      std::memcpy(d.DownloadBuffer.get() + d.DownloadLength, last.data(), download::kPacketSize);
      d.DownloadLength += int32_t(download::kPacketSize);
      ++d.PacketsReceived;
    }
  }

  void step(fuzzing::ByteReader& in) {
    switch (in.byte() % 9) {
      case 0: {  // one report
        last.fill(0);
        in.take(last.data(), ilink::kPayloadSize);
        deliver(last.data());
        break;
      }
      case 1:  // a status answer: the tag, the rest from the input
        last.fill(0);
        ilink::writeU32(last.data(), ilink::StatusTag);
        in.take(last.data() + 4, ilink::kPayloadSize - 4);
        deliver(last.data());
        break;
      case 2: {  // a burst of the last report, 1 to 256 times
        const size_t n = size_t(in.byte()) + 1;
        for (size_t i = 0; i < n && platform.heldInstrument(); ++i) {
          deliver(last.data());
          checkState();
        }
        break;
      }
      case 8: skipAhead(in.byte()); break;
      case 3:
        if (window[Ctl::BtnTrans].enabled) session.download.BtnTransClick();
        break;
      case 4:
        if (window[Ctl::BtnOnLine].enabled) session.online.BtnOnLineClick();
        break;
      case 5:
        if (window.timerEnabled) session.online.Timer1Timer();
        break;
      case 6: window.setChecked((in.byte() & 1) ? Ctl::RdBtnOpen : Ctl::RdBtnClose, true); break;
      case 7:
        platform.replug(in.byte());
        platform.OnDeviceChange();
        break;
    }
    checkState();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::ByteReader in(data, size);
  static Harness& h = *new Harness;
  h.reset();
  h.platform.replug(1);
  h.session.FormShow();
  h.checkState();
  for (int events = 0; events < 2000 && !in.empty(); ++events) h.step(in);
  return 0;
}
