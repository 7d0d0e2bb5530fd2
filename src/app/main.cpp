// Phylomet: the desktop companion of the portable photosynthesis instrument.

#include "app/Unit1.h"
#include "app/application.h"
#include "app/main_window.h"
#include "app/options.h"
#include "app/settings.h"
#include "common/diagnostics.h"
#include "common/termination.h"
#include "i18n/language.h"
#include "link/hidapi/hidapi_platform.h"
#include "link/trace.h"
#include "sim/sample_memory.h"
#include "sim/sim_instrument.h"
#include "sim/sim_platform.h"

#include <QFile>
#include <cstdio>
#include <exception>
#include <memory>

namespace {
// The signal pipe, the event loops' wake-ups, the display's connection, the
// fonts and icons read at start, a file being saved or opened, the trace,
// the instrument and its watch.
constexpr int kDescriptorsNeeded = 32;
}  // namespace

int main(int argc, char** argv) {
  // A closed standard stream must not become the next file opened.
  common::termination::fillStandardDescriptors();
  // Qt ends the process (SIGTRAP) when it cannot make an event loop's pipes.
  QString why;
  if (!common::termination::haveDescriptors(kDescriptorsNeeded, &why)) {
    std::fprintf(stderr, "phylomet: %s\n", qPrintable(why));
    return 1;
  }
  // Until the window listens, an ending signal ends the program at once, with
  // 0 as every ending of the window does. A write past the file-size limit is
  // a failed save, not the program's end.
  common::termination::install(0);
  // The diagnostic report's log lines, from the first decision on.
  common::keepRecentLog();
  QList<QByteArray> arguments;
  for (int i = 0; i < argc; ++i) arguments << QByteArray(argv[i]);
  app::Application application(argc, argv);
#ifdef _WIN32
  // The command line as typed (UTF-16), in the bytes the program's file calls take.
  arguments.clear();
  for (const QString& a : QCoreApplication::arguments()) arguments << QFile::encodeName(a);
#endif
  common::termination::hookPoint("start");
  try {
    const app::Options options = app::parseOptions(arguments);
    if (options.help) {
      std::fputs(qPrintable(app::usageText()), stdout);
      return 0;
    }
    if (!options.error.isEmpty()) {
      std::fprintf(stderr, "phylomet: %s\n%s", qPrintable(options.error), qPrintable(app::usageText()));
      return 2;
    }

    // Before the platform starts: its first decisions are logged too.
    if (!options.logFile.isEmpty()) {
      if (const common::Failure e = common::logToFile(options.logFile)) {
        std::fprintf(stderr, "phylomet: cannot write the log %s: %s\n", options.logFile.constData(),
                     qPrintable(e.reason()));
        return 2;
      }
    }

    // Before the first window: every text is read when its control is built.
    i18n::useLanguage(app::chosenLanguage(options));

    std::unique_ptr<sim::SimInstrument> instrument;
    std::unique_ptr<ilink::HidPlatform> platform;
    if (options.simulate) {
      QByteArray image = sim::sampleMemory();
      if (!options.simulateImage.isEmpty()) {
        // Never waits on the path: a FIFO or a device is refused, not read.
        common::ReadResult read = sim::loadMemoryImage(options.simulateImage);
        if (!read.ok) {
          std::fprintf(stderr, "phylomet: --simulate=%s: cannot use it as a memory image: %s\n",
                       options.simulateImage.constData(), qPrintable(read.failure.reason()));
          return 2;
        }
        image = std::move(read.bytes);
      }
      instrument = std::make_unique<sim::SimInstrument>(std::move(image));
      auto sim = std::make_unique<sim::SimPlatform>();
      sim->plugInstrument(instrument.get());
      platform = std::move(sim);
    } else {
      platform = ilink::hidapi::createHidapiPlatform();
    }

    ilink::Trace trace;
    if (!options.traceFile.isEmpty() && !trace.open(options.traceFile.toStdString())) {
      std::fprintf(stderr, "phylomet: cannot write the trace %s: %s\n", options.traceFile.constData(),
                   qPrintable(trace.error().reason()));
      return 2;
    }

    auto* form = new TForm1(*platform);
    app::MainWindow window(form, app::chosenLibrary(options), app::chosenSettings(options));
    if (trace.isOpen()) form->session().link.setTrace(&trace);
    trace.onWriteError = [form](const common::Failure& why) { form->traceFailed(why.reason()); };
    if (!options.openFile.isEmpty()) window.openAfterStart(options.openFile);
    // A logout or a kill asks nothing: nobody may be there to answer.
    application.setOnTerminateSignal([form] { form->FormClose(); });
    window.show();
    common::termination::hookPoint("shown");
    application.exec();
  } catch (const std::exception& e) {
    app::Application::showException(QString::fromLocal8Bit(e.what()));
  } catch (...) {
    app::Application::showException(QString());
  }
  return 0;
}
