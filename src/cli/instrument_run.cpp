/*
 * Runs a command against an instrument, real or simulated, by turning the event-driven session
 * into calls that block and return an exit code. Setting up builds the platform, the trace and the
 * session and routes the platform's events through this object; connecting then waits until the
 * instrument is open, and the command's own work runs after that. Both waits use the same event
 * loop, which ends when an event handler, a timer or the command reports a code. Setting up has to
 * succeed before connecting, since the session does not exist earlier.
 */
#include "cli/instrument_run.h"

#include "cli/exit_codes.h"
#include "common/log_categories.h"
#include "link/hidapi/hidapi_platform.h"
#include "link/protocol.h"
#include "sim/sample_memory.h"
#include "sim/sim_platform.h"

#include <cmath>

namespace cli {

namespace {
// How long a found instrument may take to become openable: udev applies the
// node's permissions a moment after it appears, and the platform retries.
const int kOpenWaitMs = 3000;
}  // namespace

QString textPermissionFix() {
#ifdef _WIN32
  return QStringLiteral(
      "the instrument was found but cannot be opened: another program may be using it.\n"
      "Close the other programs that use the instrument, then plug it in again.");
#else
  return QStringLiteral(
      "the instrument was found but cannot be opened: no permission to read and write its USB device.\n"
      "Install the udev rule (packaging/70-phylomet.rules), e.g.\n"
      "  sudo cp 70-phylomet.rules /etc/udev/rules.d/ && sudo udevadm control --reload && sudo udevadm trigger\n"
      "then plug the instrument in again.");
#endif
}

// Fills out only as far as it gets: on failure out.platform stays unset. The simulated platform is
// given a plain pointer to the instrument, so out holds both.
int createPlatform(const CliOptions& options, CliPort& port, Platform& out) {
  if (!options.simulate) {
    out.platform = ilink::hidapi::createHidapiPlatform();
    return kExitDone;
  }
  QByteArray image = sim::sampleMemory();
  if (!options.simulateImage.isEmpty()) {
    // The image is the simulated instrument's memory: without it there is no instrument.
    common::ReadResult read = sim::loadMemoryImage(options.simulateImage);
    if (!read.ok) {
      port.error(QStringLiteral("--simulate=%1: cannot use it as a memory image: %2")
                     .arg(shownPath(options.simulateImage), read.failure.reason()));
      return kExitNoInstrument;
    }
    image = std::move(read.bytes);
  }
  out.instrument = std::make_unique<sim::SimInstrument>(std::move(image));
  bool openable = true;
  int unplugAfter = 0, delayMs = 0;
  // The numbers follow the prefix, whose length is the argument of mid(): "cut-block:12" gives 12.
  // Text that is not a number gives 0, and an unplug count of 0 schedules no unplugging.
  for (const QString& fault : options.simFaults) {
    sim::SimInstrument::Faults& f = out.instrument->faults();
    if (fault == QLatin1String("stall")) f.stallNextAnswer = true;
    else if (fault.startsWith(QLatin1String("cut-block:"))) f.cutBlockAfter = fault.mid(10).toInt();
    else if (fault == QLatin1String("elsewhere")) out.instrument->setScreen(sim::SimInstrument::Screen::Elsewhere);
    else if (fault == QLatin1String("no-permission")) openable = false;
    else if (fault == QLatin1String("poll-clock")) out.instrument->useCommandClock();
    else if (fault.startsWith(QLatin1String("unplug-after:"))) unplugAfter = fault.mid(13).toInt();
    else if (fault.startsWith(QLatin1String("slow:"))) delayMs = fault.mid(5).toInt();
  }
  auto platform = std::make_unique<sim::SimPlatform>();
  const std::string path = platform->plugInstrument(out.instrument.get(), openable);
  if (unplugAfter > 0) platform->unplugAfterReports(path, unplugAfter);
  platform->setReportDelay(delayMs);
  out.platform = std::move(platform);
  return kExitDone;
}

InstrumentRun::InstrumentRun(const CliOptions& options, CliPort& port) : options_(options), port_(port) {
  watchdog_.setSingleShot(true);
  // Seconds become whole milliseconds, 2.5 giving 2500. The lower bound of 1 matters for tiny
  // values: 0.0004 s would round to 0, a timer that fires at once.
  watchdog_.setInterval(std::max(1, int(std::lround(options_.timeoutSeconds * 1000))));
  QObject::connect(&watchdog_, &QTimer::timeout, [this] {
    qCDebug(common::lcLink) << "stall: no report for" << options_.timeoutSeconds << "s; the run ends";
    port_.error(QStringLiteral("the instrument stopped answering: no report for %1 s").arg(options_.timeoutSeconds));
    finish(kExitNoAnswer);
  });
  openWait_.setSingleShot(true);
  QObject::connect(&openWait_, &QTimer::timeout, [this] {
    // The wait may run out after connecting has ended; it must not end the command's own run then.
    if (!connecting_) return;
    port_.error(textPermissionFix());
    finish(kExitNoInstrument);
  });
}

// The handlers capture this object and use the session, so they are removed before it goes. The
// session is destroyed here, while the platform it refers to still exists.
InstrumentRun::~InstrumentRun() {
  if (!platform_.platform) return;
  platform_.platform->OnDeviceChange = nullptr;
  platform_.platform->OnDeviceData = nullptr;
  session_.reset();
}

int InstrumentRun::setUp() {
  if (int code = createPlatform(options_, port_, platform_)) return code;
  if (!options_.traceFile.isEmpty() && !trace_.open(options_.traceFile.toStdString())) {
    port_.error(
        QStringLiteral("cannot write the trace %1: %2").arg(shownPath(options_.traceFile), trace_.error().reason()));
    return kExitNotWritten;
  }
  // A failed trace does not stop the run. The flag lets the command return an error code after its
  // real work is done.
  trace_.onWriteError = [this](const common::Failure& why) {
    traceFailed_ = true;
    port_.error(QStringLiteral("cannot write the trace %1: %2; tracing stopped")
                    .arg(shownPath(options_.traceFile), why.reason()));
  };
  session_ = std::make_unique<session::Session>(*platform_.platform, port_, port_);
  if (trace_.isOpen()) session_->link.setTrace(&trace_);
  session_->exitAction = [this] { finish(kExitDone); };
  // The session's own wiring, with the CLI's look at each event.
  platform_.platform->OnDeviceChange = [this] {
    // The link goes first, because deviceChanged() judges by the state the link has just updated.
    session_->link.HidDev1DeviceChange();
    deviceChanged();
  };
  platform_.platform->OnDeviceData = [this](ilink::HidDevice&) {
    // Each report restarts the countdown, so the timeout measures silence and not the length of
    // the run. An unarmed watchdog stays off.
    if (watchdog_.isActive()) watchdog_.start();
    session_->link.HidDev1DeviceData();
  };
  return kExitDone;
}

bool InstrumentRun::held() const {
  const ilink::Link& link = session_->link;
  return link.DeviceConnected && link.ActiveDevice && link.ActiveDevice->isOpen();
}

int InstrumentRun::connect() {
  connecting_ = true;
  // The window's texts while looking for the instrument are replaced by the
  // CLI's own lines when something is wrong.
  const bool echo = port_.echo();
  // Only the panel's texts are silenced; port_.error() still writes.
  port_.setEcho(false);
  // Finds nothing yet: the platform lists the devices with its first device change.
  session_->FormShow();
  // If the instrument is already held, the code is set before run(), which then returns without
  // entering the loop.
  if (held()) finish(kExitDone);
  const int code = run();
  connecting_ = false;
  port_.setEcho(echo);
  openWait_.stop();
  return code;
}

// While connecting, a held instrument is success, none at all is a failure, and one that is found
// but not open starts the wait, once. Afterwards only the loss of the instrument matters, and it
// counts as no answer.
void InstrumentRun::deviceChanged() {
  const ilink::Link& link = session_->link;
  if (connecting_) {
    if (held()) {
      finish(kExitDone);
    } else if (!link.DeviceConnected) {
      port_.error(
          QStringLiteral("no instrument found (USB %1:%2); is it connected and on its warm-up or data transfer screen?")
              .arg(ilink::InstrumentVendorID, 4, 16, QLatin1Char('0'))
              .arg(ilink::InstrumentProductID, 4, 16, QLatin1Char('0')));
      finish(kExitNoInstrument);
    } else if (!openWait_.isActive()) {
      // Nothing changes for the simulated instrument: no reason to wait.
      openWait_.start(options_.simulate ? 0 : kOpenWaitMs);
    }
    return;
  }
  if (!link.DeviceConnected) {
    port_.error(QStringLiteral("the instrument went away"));
    finish(kExitNoAnswer);
  }
}

int InstrumentRun::run() {
  // Leaving a loop that is not running has no effect, so a finish() that came earlier is noticed
  // by its flag. Clearing the flag afterwards lets the same object serve connect() and then the
  // command.
  if (!finished_) loop_.exec();
  finished_ = false;
  return code_;
}

void InstrumentRun::finish(int code) {
  // The first code wins: if the watchdog has ended the run, a device change right after it cannot
  // replace kExitNoAnswer.
  if (finished_) return;
  finished_ = true;
  code_ = code;
  loop_.exit(code);
}

void InstrumentRun::armWatchdog() { watchdog_.start(); }

}  // namespace cli
