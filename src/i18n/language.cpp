/*
 * Picks the interface language and installs the catalogue it needs. A Language from parseLanguage
 * or systemLanguage goes to useLanguage, which drops both translators held here before it loads
 * another, so an earlier choice leaves nothing behind. The choice and the translators are shared
 * by the whole process.
 */
#include "i18n/language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace i18n {

namespace {

QTranslator* gProgram = nullptr;
QTranslator* gQt = nullptr;
Language gCurrent = Language::Chinese;

// Uninstalls before deleting, and nulls the slot so that a second drop does nothing.
void drop(QTranslator*& t) {
  if (!t) return;
  QCoreApplication::removeTranslator(t);
  delete t;
  t = nullptr;
}

// The slot is set after a successful load; on failure it keeps the null drop left.
bool install(QTranslator*& slot, const QString& name, const QString& folder) {
  auto* t = new QTranslator;
  if (!t->load(name, folder)) {
    delete t;
    return false;
  }
  QCoreApplication::installTranslator(t);
  slot = t;
  return true;
}

}  // namespace

Language chooseLanguage(const QStringList& uiLanguages, bool cLocale) {
  for (const QString& tag : uiLanguages) {
    // Keeps what stands before the first hyphen or underscore: "zh-Hans-CN" gives "zh", "en_US"
    // gives "en".
    const QString code = tag.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0).toLower();
    if (code == QLatin1String("zh")) return Language::Chinese;
    if (code == QLatin1String("en")) return Language::English;
  }
  return cLocale ? Language::Chinese : Language::English;
}

Language systemLanguage() {
  const QLocale system = QLocale::system();
  return chooseLanguage(system.uiLanguages(), system.language() == QLocale::C);
}

std::optional<Language> parseLanguage(const QString& value) {
  if (value == QLatin1String("zh")) return Language::Chinese;
  if (value == QLatin1String("en")) return Language::English;
  return std::nullopt;
}

Language currentLanguage() { return gCurrent; }

bool useLanguage(Language language, bool qtDialogs) {
  gCurrent = language;
  drop(gProgram);
  drop(gQt);
  bool ok = true;
  if (language == Language::English) {
    // Qt's own texts are English already.
    ok = install(gProgram, QStringLiteral("phylomet_en"), QStringLiteral(":/i18n"));
  } else if (qtDialogs) {
    // Chinese is the sources' own language; only Qt's dialogs need a catalogue.
    install(gQt, QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  }
  return ok;
}

}  // namespace i18n
