// diagnose: the diagnostic report, for a user whose instrument is not found.
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/output.h"
#include "link/hidapi/diagnostic_report.h"
#include "link/hidapi/hidapi_backend.h"
#include "link/hidapi/hidapi_platform.h"
#include "link/protocol.h"

#include <QEventLoop>
#include <QTimer>

namespace cli {

namespace {

// Finds the instruments as the program does and opens each once, writing
// nothing to them: what the platform decided goes into the report's log.
void tryTheInstruments(const std::shared_ptr<ilink::hidapi::HidBackend>& backend) {
  ilink::hidapi::PlatformOptions options;
  options.backend = backend;
  options.firstChangeDelayMs = 0;
  ilink::hidapi::HidapiPlatform platform(options);
  QEventLoop loop;
  platform.OnDeviceChange = [&loop] { loop.quit(); };
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);
  platform.start();
  loop.exec();
  platform.OnDeviceChange = nullptr;
  std::vector<int> instruments;
  platform.Enumerate([&instruments](const ilink::HidDeviceInfo& d, int i) {
    if (d.VendorID == ilink::InstrumentVendorID && d.ProductID == ilink::InstrumentProductID) instruments.push_back(i);
    return true;
  });
  for (int i : instruments)
    if (ilink::HidDevice* device = platform.CheckOutByIndex(i)) platform.CheckIn(device);
}

}  // namespace

int runDiagnose(const CliOptions& options) {
  CliPort port;
  const QByteArray path = options.output.isEmpty() ? QByteArrayLiteral("-") : options.output;
  if (int code = refuseExisting(path, options.force, port)) return code;
  // The devices as the real platform lists them, whatever --simulate says elsewhere.
  const auto backend = ilink::hidapi::createHidapiBackend();
  tryTheInstruments(backend);
  const QByteArray report = ilink::hidapi::diagnosticReport(*backend, QStringLiteral(PHYLOMET_VERSION)).toUtf8();
  Outputs outputs(port);
  if (int code = outputs.write(path, [&report](const Sink& sink) { return sink(report.constData(), report.size()); }))
    return code;
  return outputs.commit();
}

}  // namespace cli
