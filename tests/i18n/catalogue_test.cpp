// The English catalogue against the sources as they are now: lupdate runs on a
// copy in the build tree (never on the catalogue in the source tree) over every
// source, so a text added anywhere without its translation is found.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

// One catalogue entry. readCatalogue fills it field by field, and both tests below decide by its
// type whether the entry counts.
struct Message {
  QString context, source, translation;
  QString type;  // "unfinished", "vanished", "obsolete" or empty
};

// Pulls the XML in document order and relies on it: a context's name comes before its messages,
// and a message is stored once its translation is read, so its source must come first. A file that
// cannot be opened gives an empty list, which SetUp rejects.
std::vector<Message> readCatalogue(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  std::vector<Message> out;
  QXmlStreamReader xml(&f);
  QString context;
  Message m;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    if (xml.name() == QLatin1String("name")) context = xml.readElementText();
    else if (xml.name() == QLatin1String("message")) m = Message{context, {}, {}, {}};
    else if (xml.name() == QLatin1String("source")) m.source = xml.readElementText();
    else if (xml.name() == QLatin1String("translation")) {
      // Read before the element's text, because readElementText moves the reader to the end tag,
      // where there are no attributes.
      m.type = xml.attributes().value(QLatin1String("type")).toString();
      m.translation = xml.readElementText();
      out.push_back(m);
    }
  }
  // A parse error also ends the loop above, so without this check a broken file would pass as a
  // shorter catalogue.
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return out;
}

// The placeholders a text takes (%1, %2, ...), sorted.
QStringList placeholders(const QString& text) {
  QStringList out;
  static const QRegularExpression re(QStringLiteral("%\\d"));
  for (auto it = re.globalMatch(text); it.hasNext();) out << it.next().captured();
  out.sort();
  // Texts are compared by which placeholders they use, not how often: "%1 of %1" and "%1" both
  // give just %1.
  out.removeDuplicates();
  return out;
}

bool hasMnemonic(const QString& text) {
  static const QRegularExpression re(QStringLiteral("&[^&\\s]"));
  // A doubled ampersand shows as a literal one, so it is removed first. "&File" matches, while "A
  // && B" and "A & B" do not.
  return re.match(QString(text).remove(QStringLiteral("&&"))).hasMatch();
}

QString name(const Message& m) { return m.context + QStringLiteral(" / ") + m.source; }

struct Catalogue : ::testing::Test {
  QTemporaryDir dir;
  std::vector<Message> messages;

  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    const QString copy = dir.filePath(QStringLiteral("phylomet_en.ts"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(PHYLOMET_CATALOGUE), copy));
    // QFile::copy carries the permissions over, so a read-only source tree would give a copy that
    // lupdate cannot write.
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    QProcess lupdate;
    lupdate.setProcessChannelMode(QProcess::MergedChannels);
    lupdate.start(QStringLiteral(PHYLOMET_LUPDATE),
                  {QStringLiteral("-source-language"), QStringLiteral("zh_CN"), QStringLiteral("-target-language"),
                   QStringLiteral("en"), QStringLiteral("-locations"), QStringLiteral("none"),
                   QStringLiteral(PHYLOMET_SOURCES), QStringLiteral("-ts"), copy});
    ASSERT_TRUE(lupdate.waitForFinished(120000));
    ASSERT_EQ(lupdate.exitCode(), 0) << lupdate.readAll().toStdString();
    messages = readCatalogue(copy);
    ASSERT_FALSE(messages.empty());
  }
};

TEST_F(Catalogue, EveryTextOfTheSourcesHasItsEnglish) {
  QStringList unfinished;
  // Vanished and obsolete entries are passed over, since their texts are no longer in the sources.
  // Names are collected so that one failure lists them together.
  for (const Message& m : messages)
    if (m.type == QLatin1String("unfinished") || (m.type.isEmpty() && m.translation.isEmpty())) unfinished << name(m);
  EXPECT_TRUE(unfinished.isEmpty()) << "no English for:\n" << unfinished.join('\n').toStdString();
}

TEST_F(Catalogue, TranslationsKeepPlaceholdersAndShortcuts) {
  for (const Message& m : messages) {
    if (!m.type.isEmpty()) continue;
    EXPECT_EQ(placeholders(m.translation), placeholders(m.source)) << name(m).toStdString();
    EXPECT_EQ(hasMnemonic(m.translation), hasMnemonic(m.source)) << name(m).toStdString();
    // The ellipsis is the single character, so a translation ending in three dots fails against a
    // source ending in it.
    EXPECT_EQ(m.source.endsWith(QChar(u'…')), m.translation.endsWith(QChar(u'…'))) << name(m).toStdString();
  }
}

}  // namespace
