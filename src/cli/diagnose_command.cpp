// diagnose: the diagnostic report, for a user whose instrument is not found.
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/output.h"
#include "link/hidapi/diagnostic_report.h"
#include "link/hidapi/hidapi_backend.h"

namespace cli {

int runDiagnose(const CliOptions& options) {
  CliPort port;
  const QByteArray path = options.output.isEmpty() ? QByteArrayLiteral("-") : options.output;
  if (int code = refuseExisting(path, options.force, port)) return code;
  // The devices as the real platform lists them, whatever --simulate says elsewhere.
  const auto backend = ilink::hidapi::createHidapiBackend();
  const QByteArray report = ilink::hidapi::diagnosticReport(*backend, QStringLiteral(PHYLOMET_VERSION)).toUtf8();
  Outputs outputs(port);
  if (int code = outputs.write(path, [&report](const Sink& sink) { return sink(report.constData(), report.size()); }))
    return code;
  return outputs.commit();
}

}  // namespace cli
