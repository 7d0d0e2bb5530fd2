#include "app/options.h"

namespace app {

Options parseOptions(const QStringList& arguments) {
  Options o;
  for (int i = 1; i < arguments.size(); ++i) {
    const QString& a = arguments[i];
    if (a == QLatin1String("--simulate")) {
      o.simulate = true;
    } else if (a.startsWith(QLatin1String("--simulate="))) {
      o.simulate = true;
      o.simulateImage = a.mid(11);
      if (o.simulateImage.isEmpty()) o.error = QStringLiteral("--simulate= needs an image file");
    } else if (a.startsWith(QLatin1String("--trace="))) {
      o.traceFile = a.mid(8);
      if (o.traceFile.isEmpty()) o.error = QStringLiteral("--trace= needs a file");
    } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
      o.help = true;
    } else {
      o.error = QStringLiteral("unknown option: ") + a;
    }
  }
  return o;
}

QString usageText() {
  return QStringLiteral(
      "Usage: phylomet [--simulate[=IMAGE]] [--trace=FILE]\n"
      "  --simulate        run with the simulated instrument and its sample memory\n"
      "  --simulate=IMAGE  run with the simulated instrument holding the raw memory image IMAGE\n"
      "  --trace=FILE      append every report exchanged with the instrument to FILE\n");
}

}  // namespace app
