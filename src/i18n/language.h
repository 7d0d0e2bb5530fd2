// The interface language: Chinese (the texts as written in the sources) or
// English (the catalogue compiled into the program). One choice for the
// whole process, made before the first window is built.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace i18n {

enum class Language { Chinese, English };

// The desktop's choice from its UI languages, most wanted first: whichever of
// Chinese and English comes first. A C/POSIX locale that names neither is
// Chinese, the program's own language; any other desktop gets English.
Language chooseLanguage(const QStringList& uiLanguages, bool cLocale);
// The same from QLocale::system() (LANGUAGE, LC_ALL, LC_MESSAGES, LANG).
Language systemLanguage();

// The value of --lang: "zh" or "en"; nothing for anything else.
std::optional<Language> parseLanguage(const QString& value);

// Puts the language into effect for the program's texts and, with qtDialogs,
// for Qt's own dialogs and buttons. Replaces an earlier choice. Returns false
// when a catalogue could not be loaded (the texts then stay Chinese).
bool useLanguage(Language language, bool qtDialogs = true);
// The language in effect: the last one used, Chinese before any.
Language currentLanguage();

}  // namespace i18n
