// 帮助 → 用户指南 in a window of its own: a page with its images beside it,
// opened at the English half under the English interface; web and mail
// links go to the desktop's browser, links within the guide stay in the window.
#include "app/Unit1.h"
#include "app/guide_window.h"
#include "app/main_window.h"
#include "i18n/language.h"
#include "sim/sim_platform.h"

#include <QAction>
#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <gtest/gtest.h>

namespace {

// Writes a small two-language guide into a temporary folder and drives the guide window over it:
// where it opens, how its images load, where its links go, and what it says when there is no page.
// The openUrl hook takes the desktop's place and records each address in opened, so a test can
// tell a link handed out from one followed in the window. The last test reaches the window through
// the main window's menu action, with the same hook.
struct Guide : ::testing::Test {
  QTemporaryDir dir;
  QList<QUrl> opened;
  std::function<bool(const QUrl&)> openUrl = [this](const QUrl& url) {
    opened << url;
    return true;
  };

  // A guide as the build makes it: two halves, each long, an image in a
  // folder beside the page, links to the web, to mail and within the page.
  QString writeGuide() {
    EXPECT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("guide")));
    // 1308 pixels wide, while the image test expects it back at kMaxImageWidth.
    QImage shot(1308, 300, QImage::Format_RGB32);
    shot.fill(Qt::darkGreen);
    EXPECT_TRUE(shot.save(dir.filePath(QStringLiteral("guide/01-start.png"))));
    QString filler;
    // 200 paragraphs follow each heading. Before the English heading they push it off the first
    // screen; after it they leave enough page to scroll it right to the top.
    for (int i = 0; i < 200; ++i) filler += QStringLiteral("<p>第 %1 段</p>\n").arg(i);
    // The image's address is relative to the page: guide/01-start.png must be found in the folder
    // that holds user-guide.html.
    const QString html =
        QStringLiteral(
            "<html><body><p><a href=\"#中文\">中文</a> · <a href=\"#english\">English</a></p>"
            "<p><a id=\"中文\"></a></p><h1>Phylomet 用户指南</h1>"
            "<p><img src=\"guide/01-start.png\" alt=\"start\"></p>"
            "<p><a href=\"https://example.org/phylomet\">web</a> <a href=\"mailto:lab@example.org\">mail</a></p>") +
        filler + QStringLiteral("<p><a id=\"english\"></a></p><h1>Phylomet user guide</h1>") + filler +
        QStringLiteral("</body></html>");
    const QString path = dir.filePath(QStringLiteral("user-guide.html"));
    // Closed, and so flushed, when it goes out of scope on return; the page is complete before a
    // caller loads it.
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(html.toUtf8());
    return path;
  }
  // The text at the top of the visible page.
  static QString topLine(app::GuideWindow& w) { return w.browser->cursorForPosition(QPoint(10, 10)).block().text(); }
};

TEST_F(Guide, OpensAtTheHalfOfTheInterfaceLanguage) {
  const QString page = writeGuide();
  struct Case {
    i18n::Language language;
    const char* top;
  };
  // Chinese opens at the very start of the page, so the line of links is on top, not the Chinese
  // heading; English opens at its anchor, with the heading on top.
  for (const Case& c :
       {Case{i18n::Language::Chinese, "中文 · English"}, Case{i18n::Language::English, "Phylomet user guide"}}) {
    SCOPED_TRACE(c.top);
    ASSERT_TRUE(i18n::useLanguage(c.language));
    app::GuideWindow w(openUrl);
    ASSERT_TRUE(w.load(page));
    // Shown after loading, so the opening position has to hold once the page is laid out in the
    // visible window.
    w.show();
    EXPECT_EQ(topLine(w), QString::fromUtf8(c.top));
    // Later tests expect Chinese texts, such as the window title.
    i18n::useLanguage(i18n::Language::Chinese);
  }
}

TEST_F(Guide, ImagesResolveBesideThePageAndShrinkToFit) {
  app::GuideWindow w(openUrl);
  ASSERT_TRUE(w.load(writeGuide()));
  int images = 0;
  // An inline image is a fragment of a text block; the char format of plain text converts to an
  // invalid image format and is skipped.
  for (QTextBlock b = w.browser->document()->begin(); b.isValid(); b = b.next()) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextImageFormat f = it.fragment().charFormat().toImageFormat();
      if (!f.isValid()) continue;
      ++images;
      // Asks by the name written in the page, so the relative address is resolved on the way, as
      // when the page is drawn.
      const QVariant v = w.browser->document()->resource(QTextDocument::ImageResource, QUrl(f.name()));
      const QImage image = v.value<QImage>();
      ASSERT_FALSE(image.isNull()) << f.name().toStdString();
      EXPECT_EQ(image.width(), app::GuideBrowser::kMaxImageWidth);
    }
  }
  // Without this count, a page whose image was lost would pass with the loop checking nothing.
  EXPECT_EQ(images, 1);
}

TEST_F(Guide, WebAndMailLinksGoToTheBrowserAndAnchorsStayInTheWindow) {
  app::GuideWindow w(openUrl);
  ASSERT_TRUE(w.load(writeGuide()));
  w.show();
  const QUrl source = w.browser->source();
  for (const char* link : {"https://example.org/phylomet", "mailto:lab@example.org", "http://example.org/"}) {
    // Emptied for each link, so a size of 1 means this link was handed over exactly once.
    opened.clear();
    // Emits the browser's own signal in place of a mouse click; the result is checked straight
    // after, with no event loop run between.
    Q_EMIT w.browser->anchorClicked(QUrl(QString::fromLatin1(link)));
    ASSERT_EQ(opened.size(), 1) << link;
    EXPECT_EQ(opened.first(), QUrl(QString::fromLatin1(link)));
    EXPECT_EQ(w.browser->source(), source) << "the guide stays";
  }
  opened.clear();
  Q_EMIT w.browser->anchorClicked(QUrl(QStringLiteral("#english")));
  EXPECT_TRUE(opened.isEmpty());
  // The window opened at the Chinese half, so this heading on top shows that the anchor was
  // followed.
  EXPECT_EQ(topLine(w), QStringLiteral("Phylomet user guide"));
}

TEST_F(Guide, AMissingGuideIsSaidInTheWindow) {
  app::GuideWindow w(openUrl);
  // A failed load returns false and also puts the message, with the file's name, in the page
  // itself.
  EXPECT_FALSE(w.load(dir.filePath(QStringLiteral("none.html"))));
  EXPECT_TRUE(w.browser->toPlainText().startsWith(QStringLiteral("找不到用户指南")))
      << w.browser->toPlainText().toStdString();
  EXPECT_TRUE(w.browser->toPlainText().contains(QStringLiteral("none.html")));
  // An empty path fails the same way, and the desktop is not asked to open anything.
  EXPECT_FALSE(w.load({}));
  EXPECT_TRUE(opened.isEmpty());
}

TEST_F(Guide, TheHelpMenuOpensItsWindow) {
  sim::SimPlatform platform;
  TForm1* form = new TForm1(platform);
  app::MainWindow window(form);
  // An exit during this test then does nothing.
  form->session().exitAction = [] {};
  window.openUrl = openUrl;
  // The program looks up its own guide here, not one from writeGuide; the checks below hold for
  // the window whether or not a page is found.
  window.actionGuide->trigger();
  app::GuideWindow* g = window.guideWindow();
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(g->isVisible());
  EXPECT_TRUE(g->isWindow());
  EXPECT_EQ(g->windowTitle(), QStringLiteral("用户指南 - Phylomet"));
  EXPECT_FALSE(g->accessibleName().isEmpty());
  EXPECT_TRUE(opened.isEmpty()) << "nothing handed to the desktop";
  // A second trigger must give back the same window, not build another.
  window.actionGuide->trigger();
  EXPECT_EQ(window.guideWindow(), g) << "one window";
}

}  // namespace
