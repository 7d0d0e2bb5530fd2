// The command line: --simulate[=IMAGE] and --trace=FILE. Without options the
// program reads no configuration at all.
#pragma once

#include <QString>
#include <QStringList>

namespace app {

struct Options {
  bool simulate = false;
  QString simulateImage;  // empty: the built-in sample memory
  QString traceFile;      // empty: no trace
  bool help = false;
  QString error;          // set when the command line is wrong
};

Options parseOptions(const QStringList& arguments);
QString usageText();

}  // namespace app
