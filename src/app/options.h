// The command line: --simulate[=IMAGE], --trace=FILE, --log=FILE, --lang=zh|en, --library=FILE,
// --no-library and --settings=FILE. Without options the program keeps what it sees in the user's
// measurement library and its settings in the desktop's usual place.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "i18n/language.h"

#include <optional>

namespace app {

struct Options {
  // Paths are the bytes of the command line: a name need not be UTF-8.
  bool simulate = false;
  QByteArray simulateImage;                // empty: the built-in sample memory
  QByteArray traceFile;                    // empty: no trace
  QByteArray logFile;                      // empty: no diagnostic log file
  QByteArray libraryFile;                  // empty: the user's library (library::defaultLibraryPath)
  bool noLibrary = false;                  // keep nothing
  QByteArray settingsFile;                 // empty: the user's settings (Settings::user)
  QString openFile;                        // a .bin or CSV to open once the window is up
  std::optional<i18n::Language> language;  // empty: the desktop's language
  bool help = false;
  QString error;  // set when the command line is wrong
};

// The arguments as the system gave them (argv), the program's name first.
Options parseOptions(const QList<QByteArray>& arguments);
Options parseOptions(const QStringList& arguments);
QString usageText();
// The library the window keeps into: --library, else the user's; empty with --no-library.
QString chosenLibrary(const Options& options);
// --lang when given, else the desktop's language.
i18n::Language chosenLanguage(const Options& options);

}  // namespace app
