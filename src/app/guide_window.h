// 帮助 → 用户指南: the user guide's HTML in a window of its own, its images
// beside it, opened at the half in the interface language. Links to the web
// and mail go to the desktop's browser; links within the guide stay here.
#pragma once

#include <QTextBrowser>
#include <QUrl>
#include <QWidget>
#include <functional>

namespace app {

// The guide's pages: screenshots wider than the page shrink to fit it.
class GuideBrowser : public QTextBrowser {
  Q_OBJECT
 public:
  using QTextBrowser::QTextBrowser;
  static constexpr int kMaxImageWidth = 820;
  QVariant loadResource(int type, const QUrl& name) override;
};

class GuideWindow : public QWidget {
  Q_OBJECT
 public:
  using UrlOpener = std::function<bool(const QUrl& url)>;
  // openUrl: the main window's hook to the desktop's browser (tests replace it).
  explicit GuideWindow(const UrlOpener& openUrl, QWidget* parent = nullptr);

  // Shows the guide at path (empty or missing: says so in the window), at
  // the English half under the English interface. False when there is none.
  bool load(const QString& path);
  // The anchor the guide opens at: "english" or none.
  QString startAnchor() const { return anchor_; }

  GuideBrowser* browser;

  static QString textMissing(const QString& path);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void follow(const QUrl& url);

  const UrlOpener& openUrl_;
  QString anchor_;
  bool scrolled_ = false;
};

}  // namespace app
