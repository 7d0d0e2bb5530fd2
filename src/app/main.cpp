// Phylomet: the desktop companion of the portable photosynthesis instrument.

#include "app/Unit1.h"
#include "app/application.h"
#include "app/options.h"
#include "link/hidapi/hidapi_platform.h"
#include "link/trace.h"
#include "sim/sample_memory.h"
#include "sim/sim_instrument.h"
#include "sim/sim_platform.h"

#include <cstdio>
#include <exception>
#include <memory>

int main(int argc, char** argv) {
  app::Application application(argc, argv);
  try {
    const app::Options options = app::parseOptions(application.arguments());
    if (options.help) {
      std::fputs(qPrintable(app::usageText()), stdout);
      return 0;
    }
    if (!options.error.isEmpty()) {
      std::fprintf(stderr, "phylomet: %s\n%s", qPrintable(options.error), qPrintable(app::usageText()));
      return 2;
    }

    std::unique_ptr<sim::SimInstrument> instrument;
    std::unique_ptr<ilink::HidPlatform> platform;
    if (options.simulate) {
      QByteArray image = sim::sampleMemory();
      if (!options.simulateImage.isEmpty()) {
        bool ok = false;
        image = sim::loadMemoryImage(options.simulateImage, &ok);
        if (!ok) {
          std::fprintf(stderr, "phylomet: cannot read %s\n", qPrintable(options.simulateImage));
          return 2;
        }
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
      std::fprintf(stderr, "phylomet: cannot write %s\n", qPrintable(options.traceFile));
      return 2;
    }

    TForm1 form(*platform);
    if (trace.isOpen()) form.session().link.setTrace(&trace);
    application.setOnTerminateSignal([&form] { form.FormClose(); });
    form.show();
    application.exec();
  } catch (const std::exception& e) {
    app::Application::showException(QString::fromLocal8Bit(e.what()));
  } catch (...) {
    app::Application::showException(QString());
  }
  return 0;
}
