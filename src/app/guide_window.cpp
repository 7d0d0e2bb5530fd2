/*
 * Shows a local HTML page in a text browser, fits its pictures to the page and decides where a
 * clicked link goes. load() picks the starting anchor and sets the page; if the window is not
 * visible yet, the scroll to that anchor waits for the first showEvent(). follow() hands web and
 * mail links to the caller's opener and resolves the rest against the page shown.
 */
#include "app/guide_window.h"

#include "common/log_categories.h"
#include "common/shown_text.h"
#include "i18n/language.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QVBoxLayout>

namespace app {

// The base class does the loading; pictures up to 820 pixels wide, or ones that cannot be decoded,
// pass through as it returned them. A wider one shrinks in proportion: 1640 by 1000 becomes 820 by
// 500.
QVariant GuideBrowser::loadResource(int type, const QUrl& name) {
  QVariant v = QTextBrowser::loadResource(type, name);
  if (type != QTextDocument::ImageResource) return v;
  QImage image;
  if (v.canConvert<QByteArray>() && v.typeId() == QMetaType::QByteArray) image.loadFromData(v.toByteArray());
  else image = v.value<QImage>();
  if (image.isNull() || image.width() <= kMaxImageWidth) return v;
  return image.scaledToWidth(kMaxImageWidth, Qt::SmoothTransformation);
}

QString GuideWindow::textMissing(const QString& path) {
  const QString where =
      path.isEmpty() ? QString() : tr("（%1）").arg(common::shownPath(QDir::toNativeSeparators(path)));
  return tr("找不到用户指南%1。安装的程序把它放在 share/doc/phylomet/user-guide.html；"
            "从源码编译时它在编译目录的 docs/user-guide.html。")
      .arg(where);
}

// The opener is kept by reference: the caller's function object must outlive the window, and a
// function assigned to it later takes effect at the next click.
GuideWindow::GuideWindow(const UrlOpener& openUrl, QWidget* parent) : QWidget(parent), openUrl_(openUrl) {
  setWindowTitle(tr("用户指南") + QStringLiteral(" - Phylomet"));
  setAccessibleName(tr("用户指南"));
  browser = new GuideBrowser(this);
  browser->setAccessibleName(tr("用户指南内容"));
  // Every link comes to follow(): outside links must not open in here.
  browser->setOpenLinks(false);
  browser->setOpenExternalLinks(false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(browser);
  connect(browser, &QTextBrowser::anchorClicked, this, &GuideWindow::follow);
  resize(900, 700);
}

bool GuideWindow::load(const QString& path) {
  anchor_ = i18n::currentLanguage() == i18n::Language::English ? QStringLiteral("english") : QString();
  if (path.isEmpty() || !QFileInfo(path).isFile()) {
    qCDebug(common::lcFiles) << "user guide not found:" << path;
    browser->setPlainText(textMissing(path));
    // With the anchor cleared, showEvent() does not look for it in the plain-text message.
    anchor_.clear();
    return false;
  }
  // Images resolve against the page's own folder (guide/*.png beside it).
  browser->setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
  // Before the first show the page is laid out at no width yet: showEvent scrolls.
  if (isVisible() && !anchor_.isEmpty()) browser->scrollToAnchor(anchor_);
  return true;
}

void GuideWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (scrolled_) return;
  scrolled_ = true;
  if (!anchor_.isEmpty()) browser->scrollToAnchor(anchor_);
}

void GuideWindow::follow(const QUrl& link) {
  const QString scheme = link.scheme().toLower();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto")) {
    if (openUrl_) openUrl_(link);
    return;
  }
  const QUrl target = browser->source().resolved(link);
  if (!target.isLocalFile()) return;  // nothing else is the guide's
  // A bare fragment such as #english resolves to the current page plus that fragment; comparing
  // both without fragments tells a jump within the page, which scrolls without loading it again.
  const bool samePage = target.adjusted(QUrl::RemoveFragment) == browser->source().adjusted(QUrl::RemoveFragment);
  if (samePage && !target.fragment().isEmpty()) browser->scrollToAnchor(target.fragment());
  else if (QFileInfo(target.toLocalFile()).isFile()) browser->setSource(target);
}

}  // namespace app
