// The interface language chosen from the desktop's environment and --lang,
// as the window starts: a child process per environment, since Qt reads the
// system locale once per process.
#include "i18n/language.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

// One desktop environment and the answer it must give. A null language leaves LANGUAGE unset,
// which is not the same as setting it empty.
struct Case {
  const char* language;  // LANGUAGE, or nullptr
  const char* lang;      // LANG
  const char* expected;  // zh or en
};

// The probe's answer: language|the window's 数据传输 button|Qt's Cancel button.
QString probe(const Case& c, const QStringList& arguments) {
  // The test's own environment (sanitizer options, paths) without its locale.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // LC_ALL and the other LC_ variables take precedence over LANG, so one left over from the test's
  // own environment could decide the case. keys() returns a separate list, so removing entries
  // does not disturb the loop.
  for (const QString& key : env.keys())
    if (key == QLatin1String("LANG") || key == QLatin1String("LANGUAGE") || key.startsWith(QLatin1String("LC_")))
      env.remove(key);
  // Lets the probe's QApplication start on a machine without a display.
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("LANG"), QString::fromLatin1(c.lang));
  if (c.language) env.insert(QStringLiteral("LANGUAGE"), QString::fromLatin1(c.language));
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(PHYLOMET_LANGUAGE_PROBE), arguments);
  // A timeout, a failed start or a non-zero exit becomes text that no expected answer equals. The
  // probe exits with 2 for a bad option and 3 when the language cannot be set up.
  if (!p.waitForFinished(30000) || p.exitCode() != 0) return QStringLiteral("failed: ") + p.readAllStandardError();
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The second field shows that the program's own catalogue is in use, the third that Qt's is. Both
// must follow the language in the first.
QString expectedAnswer(const QString& language) {
  return language == QLatin1String("zh") ? QStringLiteral("zh|数据传输|取消") : QStringLiteral("en|Download|Cancel");
}

// LANGUAGE is a list in order of preference: "de:en:zh_CN" gives en, because de has no catalogue
// here and en comes before zh_CN. With LANG=C the list does not count, so "de" still gives zh.
const Case kCases[] = {
    {"en", "zh_CN.UTF-8", "en"},
    {nullptr, "en_US.UTF-8", "en"},
    {nullptr, "zh_CN.UTF-8", "zh"},
    {nullptr, "de_DE.UTF-8", "en"},
    {nullptr, "C", "zh"},
    {"zh_CN:en", "en_US.UTF-8", "zh"},
    {nullptr, "ja_JP.UTF-8", "en"},
    {"de", "C", "zh"},
    {"de:en:zh_CN", "de_DE.UTF-8", "en"},
    {nullptr, "POSIX", "zh"},
    {"zh_TW", "en_US.UTF-8", "zh"},
};

TEST(LanguageChoice, FollowsTheDesktopAndTheOptionOverridesIt) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string("LANGUAGE=") + (c.language ? c.language : "(unset)") + " LANG=" + c.lang);
    EXPECT_EQ(probe(c, {}), expectedAnswer(QString::fromLatin1(c.expected)));
    EXPECT_EQ(probe(c, {QStringLiteral("--lang=zh")}), expectedAnswer(QStringLiteral("zh")));
    EXPECT_EQ(probe(c, {QStringLiteral("--lang=en")}), expectedAnswer(QStringLiteral("en")));
  }
}

// The value must match exactly: an empty one is not taken as "not given", and capitals are
// refused.
TEST(LanguageChoice, AnOptionOtherThanZhOrEnIsAnError) {
  for (const char* bad : {"--lang=de", "--lang=", "--lang=EN"})
    EXPECT_TRUE(probe({nullptr, "C", "zh"}, {QString::fromLatin1(bad)}).startsWith(QLatin1String("failed"))) << bad;
}

// Calls chooseLanguage directly, with no child process, since the language list and the C locale
// flag are plain arguments.
TEST(LanguageChoice, UiLanguagesInOrder) {
  using i18n::Language;
  // In the first case de-DE and de are passed over and zh-CN is met before en, giving Chinese. A
  // true cLocale gives Chinese even for "ja", and an empty list falls back to English.
  struct {
    QStringList ui;
    bool cLocale;
    Language expected;
  } const cases[] = {
      {{"de-DE", "de", "zh-CN", "en"}, false, Language::Chinese},
      {{"de-DE", "en-GB", "zh"}, false, Language::English},
      {{"zh_TW"}, false, Language::Chinese},
      {{"fr-FR", "fr"}, false, Language::English},
      {{"C"}, true, Language::Chinese},
      {{"ja"}, true, Language::Chinese},
      {{}, false, Language::English},
  };
  for (const auto& c : cases)
    EXPECT_EQ(i18n::chooseLanguage(c.ui, c.cLocale), c.expected) << c.ui.join(',').toStdString();
}

}  // namespace
