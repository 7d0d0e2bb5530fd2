// Not a test: starts as the window starts (command line, desktop language,
// catalogues) and prints the language chosen and one text as the window
// would show it. language_test runs it under each environment.
#include "app/options.h"
#include "i18n/language.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv) {
  QList<QByteArray> arguments;
  for (int i = 0; i < argc; ++i) arguments << QByteArray(argv[i]);
  QApplication application(argc, argv);
  const app::Options options = app::parseOptions(arguments);
  if (!options.error.isEmpty()) return 2;
  const i18n::Language language = app::chosenLanguage(options);
  if (!i18n::useLanguage(language)) return 3;
  // The program's own text, and one of Qt's dialog buttons.
  const QString button = QCoreApplication::translate("QPlatformTheme", "Cancel");
  std::printf("%s|%s|%s\n", language == i18n::Language::Chinese ? "zh" : "en",
              qPrintable(QCoreApplication::translate("TForm1", "数据传输")), qPrintable(button));
  return 0;
}
