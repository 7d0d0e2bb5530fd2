// list: the attached instruments, each with its path and serial number.
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/instrument_run.h"
#include "cli/signal_watch.h"
#include "link/protocol.h"

#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <vector>

namespace cli {

namespace {
// The platform lists the devices with its first device change, which comes
// within a moment of its start.
const int kListWaitMs = 5000;
}  // namespace

// Starts the platform, waits for its first device change, a signal or the time-out, then prints
// one tab-separated line for each matching device.
int runList(const CliOptions& options) {
  CliPort port;
  Platform p;
  if (int code = createPlatform(options, port, p)) return code;
  ilink::HidPlatform& platform = *p.platform;

  QEventLoop loop;
  // Set before start(), so that the first change cannot be missed.
  platform.OnDeviceChange = [&loop] { loop.quit(); };
  // Running out of time is no error in itself: the enumeration below then decides whether there is
  // anything to list.
  QTimer::singleShot(kListWaitMs, &loop, &QEventLoop::quit);
  // Ctrl-C or a kill ends the wait at once.
  int signalled = 0;
  SignalWatch interrupted([&](int sig) {
    signalled = sig;
    loop.quit();
  });
  platform.start();
  loop.exec();
  // The callback refers to loop, which is destroyed before the platform, as p was declared
  // earlier.
  platform.OnDeviceChange = nullptr;
  if (signalled) return 128 + signalled;

  struct Found {
    ilink::HidDeviceInfo info;
    int index;
  };
  // The matches are gathered first with their index, which is what CheckOutByIndex takes below.
  std::vector<Found> found;
  platform.Enumerate([&found](const ilink::HidDeviceInfo& d, int i) {
    if (d.VendorID == ilink::InstrumentVendorID && d.ProductID == ilink::InstrumentProductID) found.push_back({d, i});
    return true;
  });
  if (found.empty()) {
    // Each number is padded to four hexadecimal digits: 0x1a would show as 001a.
    port.error(QStringLiteral("no instrument found (USB %1:%2)")
                   .arg(ilink::InstrumentVendorID, 4, 16, QLatin1Char('0'))
                   .arg(ilink::InstrumentProductID, 4, 16, QLatin1Char('0')));
    return kExitNoInstrument;
  }

  bool anyClosed = false;
  for (const Found& f : found) {
    ilink::HidDevice* device = platform.CheckOutByIndex(f.index);
    // Asked before CheckIn gives the device back; a device that could not be checked out counts as
    // closed.
    const bool open = device && device->isOpen();
    if (device) platform.CheckIn(device);
    anyClosed = anyClosed || !open;
    const QString serial = f.info.serial.isEmpty() ? QStringLiteral("-") : f.info.serial;
    QString line = QString::fromStdString(f.info.path) + QLatin1Char('\t') + serial;
    if (!open) line += QStringLiteral("\tcannot be opened");
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
  }
  // stdout is buffered, so a full disk may show only at the flush; ferror also catches an earlier
  // fputs that failed.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    port.error(QStringLiteral("cannot write to standard output: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    return kExitNotWritten;
  }
  // One closed instrument is enough for kExitNoInstrument, though the others are listed. The
  // advice is given once, after the list.
  if (anyClosed) {
    port.error(textPermissionFix());
    return kExitNoInstrument;
  }
  return kExitDone;
}

}  // namespace cli
