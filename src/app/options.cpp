/*
 * Turns the command line into an Options value and works out what follows from it: which library
 * to keep into, which language to speak and what the help says. The text overload only converts
 * its arguments and hands them to the byte overload, which does the parsing. No file is opened
 * here, and a wrong command line is told only through Options::error, so a caller looks at that
 * before using the rest.
 */
#include "app/options.h"

#include "app/settings.h"
#include "common/shown_text.h"
#include "library/library.h"

#include <QDir>
#include <QFile>

namespace app {

// Characters the local encoding cannot hold are lost in this conversion; a name that must survive
// byte for byte goes straight to the other overload.
Options parseOptions(const QStringList& arguments) {
  QList<QByteArray> bytes;
  for (const QString& a : arguments) bytes << a.toLocal8Bit();
  return parseOptions(bytes);
}

// Starts at 1 to skip the program's name, so an empty list gives the defaults. Parsing goes on
// after an error: the last error is the one kept, and a later good argument does not clear it. An
// option given twice keeps its last value.
Options parseOptions(const QList<QByteArray>& arguments) {
  Options o;
  for (int i = 1; i < arguments.size(); ++i) {
    const QByteArray& a = arguments[i];
    if (a == "--simulate") {
      o.simulate = true;
    } else if (a.startsWith("--simulate=")) {
      o.simulate = true;
      // 11 is the length of "--simulate="; each mid() below likewise skips exactly its own prefix,
      // so the number changes with the option's name.
      o.simulateImage = a.mid(11);
      if (o.simulateImage.isEmpty()) o.error = QStringLiteral("--simulate= needs an image file");
    } else if (a.startsWith("--trace=")) {
      o.traceFile = a.mid(8);
      if (o.traceFile.isEmpty()) o.error = QStringLiteral("--trace= needs a file");
    } else if (a.startsWith("--log=")) {
      o.logFile = a.mid(6);
      if (o.logFile.isEmpty()) o.error = QStringLiteral("--log= needs a file");
    } else if (a.startsWith("--library=")) {
      o.libraryFile = a.mid(10);
      if (o.libraryFile.isEmpty()) o.error = QStringLiteral("--library= needs a file");
    } else if (a == "--library") {
      o.error = QStringLiteral("--library needs a file: --library=FILE");
    } else if (a.startsWith("--settings=")) {
      o.settingsFile = a.mid(11);
      if (o.settingsFile.isEmpty()) o.error = QStringLiteral("--settings= needs a file");
    } else if (a == "--settings") {
      o.error = QStringLiteral("--settings needs a file: --settings=FILE");
    } else if (a == "--no-library") {
      o.noLibrary = true;
    } else if (a.startsWith("--lang=")) {
      o.language = i18n::parseLanguage(QString::fromLatin1(a.mid(7)));
      if (!o.language) o.error = QStringLiteral("--lang= needs zh or en");
    } else if (a == "--lang") {
      o.error = QStringLiteral("--lang needs zh or en: --lang=zh or --lang=en");
    } else if (a == "--trace") {
      o.error = QStringLiteral("--trace needs a file: --trace=FILE");
    } else if (a == "--log") {
      o.error = QStringLiteral("--log needs a file: --log=FILE");
    } else if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (!a.startsWith('-') && o.openFile.isEmpty()) {
      // A file chosen in a file manager ("Open with"); its name goes through Qt.
      o.openFile = QFile::decodeName(a);
    } else {
      // A second file name ends up here too, since openFile holds just one.
      o.error = QStringLiteral("unknown option: ") + common::shownPath(a);
    }
  }
  // Checked after the loop because the two options may come in either order; an error already
  // found is kept.
  if (o.noLibrary && !o.libraryFile.isEmpty() && o.error.isEmpty())
    o.error = QStringLiteral("--library= and --no-library exclude each other");
  return o;
}

QString chosenLibrary(const Options& options) {
  if (options.noLibrary) return {};
  return options.libraryFile.isEmpty() ? library::defaultLibraryPath() : QFile::decodeName(options.libraryFile);
}

// value_or takes a finished value, so systemLanguage() runs even when --lang was given.
i18n::Language chosenLanguage(const Options& options) { return options.language.value_or(i18n::systemLanguage()); }

// The two default places are asked for at run time, so the help names the paths of the user
// running it.
QString usageText() {
  return QStringLiteral(
             "Usage: phylomet [--simulate[=IMAGE]] [--trace=FILE] [--log=FILE] [--lang=zh|en]\n"
             "                [--library=FILE | --no-library] [--settings=FILE] [FILE]\n"
             "  FILE              a raw memory image (.bin) or a CSV table to open\n"
             "  --simulate        run with the simulated instrument and its sample memory\n"
             "  --simulate=IMAGE  run with the simulated instrument holding the raw memory image IMAGE\n"
             "                    (a regular file of at most 16 MiB)\n"
             "  --trace=FILE      append every report exchanged with the instrument to FILE\n"
             "  --log=FILE        append what the program decided (device opens, downloads, files refused)\n"
             "                    to FILE, one time-stamped line each\n"
             "  --lang=zh|en      Chinese or English, whatever the desktop's language\n"
             "  --library=FILE    keep every download and opened file in the measurement library FILE\n"
             "                    (by default the user's own: ") +
         library::defaultLibraryPath() +
         QStringLiteral(
             ")\n"
             "  --no-library      keep nothing in a measurement library\n"
             "  --settings=FILE   remember the settings (the stability limits) in FILE\n"
             "                    (by default the desktop's usual place: ") +
         QDir::toNativeSeparators(Settings::userLocation()) + QStringLiteral(")\n");
}

}  // namespace app
