/*
 * Holds the instrument and carries reports both ways. enumerate() offers each device to
 * HidDev1Enumerate, which checks out the one with the instrument's IDs; a device change gives it
 * back and searches again. Commands are built in CommandReport and written to ActiveDevice, while
 * an arriving report goes to the one step that fits linkState_. Reports in both directions are
 * stamped and kept for the trace.
 */
#include "link/link.h"

#include <QCoreApplication>

#include "common/log_categories.h"
#include "link/trace.h"

#include <cstring>

namespace ilink {

using common::Ctl;

QString textConnectInstrument() { return QCoreApplication::translate("Link", "请连接光合仪(在预热或数据传输界面)"); }
QString textInstrumentFound() { return QCoreApplication::translate("Link", "检测到光合仪插入"); }
// The package installs the rule at /usr/lib/udev/rules.d/70-phylomet.rules; a
// build from source installs it with the one command given, from the source tree.
QString textCannotOpen() {
#ifdef _WIN32
  // Windows opens a HID device for anyone; what stops it is another program holding it.
  return QCoreApplication::translate(
      "Link", "光合仪无法打开: 另一个程序可能正在使用它。请关闭其他使用光合仪的程序，然后拔下光合仪再重新插入。");
#else
  return QCoreApplication::translate(
      "Link",
      "光合仪无法打开: 没有读写其USB设备(/dev/hidraw*)的权限。"
      "已安装Phylomet软件包时，udev规则/usr/lib/udev/rules.d/70-phylomet.rules已就位，请拔下光合仪再重新插入，"
      "并在本机桌面上(不是远程登录)运行程序。"
      "从源码编译的程序请在源码目录中执行: "
      "sudo sh -c 'install -m 644 packaging/70-phylomet.rules /etc/udev/rules.d/ && udevadm control --reload && "
      "udevadm trigger --subsystem-match=hidraw'，然后重新插入光合仪。");
#endif
}

// The bits are put together as an integer first, so the result does not depend on the host's byte
// order, and copied because a pointer cast would break the aliasing rules. Bytes 00 00 80 3F give
// 0x3F800000, which is 1.0.
float readF32(const uint8_t* p) {
  const uint32_t bits = readU32(p);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

Link::Link(HidPlatform& platform, common::WindowPort& window) : platform_(platform), window_(window) {}

// The new state is stored before the listeners run, so a listener that reads LinkState sees the
// value it is told.
void Link::setLinkState(int32_t state) {
  if (state == linkState_) return;
  linkState_ = state;
  if (stateListeners_.empty()) return;
  // A copy: a listener may remove itself.
  const auto listeners = stateListeners_;
  for (const auto& [id, listener] : listeners) listener(state);
}

// Ids count up from 1 and are not reused, so a late removal with an old id cannot hit a newer
// listener.
int Link::addStateListener(std::function<void(int32_t state)> listener) {
  stateListeners_.emplace(nextListenerId_, std::move(listener));
  return nextListenerId_++;
}

void Link::removeStateListener(int id) { stateListeners_.erase(id); }

void Link::SendCommand(uint32_t code) {
  CommandCode = code;
  writeCommand();
}

void Link::SendCommand(uint32_t code, uint32_t argument) {
  CommandCode = code;
  CommandArgument = argument;
  writeCommand();
}

// Byte 0 is left for the report ID; the code fills bytes 1 to 4 and the argument bytes 5 to 8, low
// byte first. CmdReadBlock with argument 2 becomes 11 00 00 00 02 00 00 00. The buffer is filled
// even when no device is held.
void Link::writeCommand() {
  writeU32(&CommandReport[1], CommandCode);
  writeU32(&CommandReport[5], CommandArgument);
  if (!ActiveDevice) return;
  size_t length = ActiveDevice->Caps().OutputReportByteLength;
  if (length > CommandReport.size()) length = CommandReport.size();
  // Recorded before the write, so the stamp is not later than the sending, and in full length even
  // if the device takes a shorter report.
  const double sent = keepRecentExchange("OUT", CommandReport.data(), CommandReport.size());
  if (trace_) trace_->out(CommandReport.data(), CommandReport.size(), sent);
  ActiveDevice->WriteFile(CommandReport.data(), length);
}

bool Link::HidDev1Enumerate(const HidDeviceInfo& device, int index) {
  // Once an instrument is held, further devices are passed over without touching the buttons or
  // the message.
  if (DeviceConnected) return true;
  window_.setEnabled(Ctl::BtnTrans, false);
  window_.setEnabled(Ctl::BtnOnLine, false);
  window_.replaceMessage(textConnectInstrument());
  if (device.VendorID != InstrumentVendorID || device.ProductID != InstrumentProductID) return true;
  window_.replaceMessage(textInstrumentFound());
  ActiveDevice = platform_.CheckOutByIndex(index);
  DeviceConnected = true;
  window_.setEnabled(Ctl::BtnTrans, true);
  window_.setEnabled(Ctl::BtnOnLine, true);
  // The check-out goes on as if all were well, but the user must learn why no
  // answer will come.
  if (ActiveDevice && !ActiveDevice->isOpen()) window_.appendMessage(textCannotOpen());
  qCDebug(common::lcLink) << "instrument checked out, index" << index
                          << "open:" << (ActiveDevice && ActiveDevice->isOpen());
  return true;
}

void Link::HidDev1DeviceChange() {
  if (ActiveDevice) {
    qCDebug(common::lcLink) << "device change: instrument released in link state" << LinkState;
    platform_.CheckIn(ActiveDevice);
    ActiveDevice = nullptr;
  }
  // Must be cleared before enumerating, or HidDev1Enumerate would return at once and find nothing.
  // The link state is not changed here.
  DeviceConnected = false;
  enumerate();
}

void Link::enumerate() {
  platform_.Enumerate([this](const HidDeviceInfo& d, int i) { return HidDev1Enumerate(d, i); });
}

void Link::HidDev1DeviceData() {
  if (!ActiveDevice) return;
  size_t length = ActiveDevice->Caps().InputReportByteLength;
  if (length > InputReport.size()) length = InputReport.size();
  ActiveDevice->ReadFile(InputReport.data(), length);
  const double arrived = keepRecentExchange("IN", InputReport.data(), InputReport.size());
  if (trace_) trace_->in(InputReport.data(), InputReport.size(), arrived);

  // A local copy, so a step that leads to another read into InputReport keeps its own bytes.
  std::array<uint8_t, kPayloadSize> ReportPayload;
  std::memcpy(ReportPayload.data(), &InputReport[1], kPayloadSize);
  // The branches exclude each other: if countReply moves the link to StateReceiving, this same
  // report is not handed to packet as well. In other states the report is recorded and then
  // dropped.
  if (linkState_ == StateAwaitCount) {
    if (steps_.countReply) steps_.countReply(ReportPayload.data());
  } else if (linkState_ == StateReceiving) {
    if (steps_.packet) steps_.packet(ReportPayload.data());
  } else if (linkState_ == StateOnline) {
    if (steps_.statusAnswer) steps_.statusAnswer(ReportPayload.data());
  }
}

}  // namespace ilink
