// What the instrument commands share: the HID platform (real, or simulated
// for --simulate), the trace, the program's logic (session::Session) on the
// CLI's port, the wait for the instrument, the time-out on its reports and
// the event loop the work runs in.
#pragma once

#include "session/session.h"
#include "cli/cli_options.h"
#include "cli/cli_port.h"
#include "link/hid_platform.h"
#include "link/trace.h"
#include "sim/sim_instrument.h"

#include <QEventLoop>
#include <QTimer>
#include <memory>

namespace cli {

// The English counterpart of the window's "cannot be opened" message.
QString textPermissionFix();

// The platform a command talks to, with the simulated instrument behind it
// when simulating (declared first: it outlives the platform).
struct Platform {
  std::unique_ptr<sim::SimInstrument> instrument;
  std::unique_ptr<ilink::HidPlatform> platform;
};
// Returns kExitDone, or the exit code after saying why.
int createPlatform(const CliOptions& options, CliPort& port, Platform& out);

class InstrumentRun {
 public:
  InstrumentRun(const CliOptions& options, CliPort& port);
  ~InstrumentRun();
  InstrumentRun(const InstrumentRun&) = delete;
  InstrumentRun& operator=(const InstrumentRun&) = delete;

  // The platform, the trace and the session; kExitDone or an exit code.
  int setUp();
  // Waits for the instrument to be found and opened: kExitDone, or
  // kExitNoInstrument after saying why.
  int connect();
  // Runs the event loop until finish(); returns its code.
  int run();
  // Ends run() with code; the first call wins.
  void finish(int code);

  // The time-out on the instrument's next report, restarted by every report.
  void armWatchdog();
  void stopWatchdog() { watchdog_.stop(); }

  session::Session& session() { return *session_; }
  // A trace line could not be written (said once when it happened).
  bool traceFailed() const { return traceFailed_; }

 private:
  void deviceChanged();
  bool held() const;

  const CliOptions& options_;
  CliPort& port_;
  Platform platform_;
  ilink::Trace trace_;
  std::unique_ptr<session::Session> session_;
  QEventLoop loop_;
  QTimer watchdog_;
  QTimer openWait_;
  bool connecting_ = false;
  bool finished_ = false;
  bool traceFailed_ = false;
  int code_ = 0;
};

}  // namespace cli
