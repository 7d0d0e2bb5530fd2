/*
 * Keeps window geometry and the recent files menu in step with the settings. GeometryKeeper
 * restores on construction, then saves through a timer after moves and resizes and directly on
 * hiding; RecentFilesMenu rebuilds its items from the settings as it opens. Both hold the Settings
 * by reference, so it has to outlive them.
 */
#include "app/window_memory.h"

#include "common/shown_text.h"

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>

namespace app {

namespace {
// Moves and resizes come in bursts while the user drags.
constexpr int kKeepAfterMs = 500;
}  // namespace

GeometryKeeper::GeometryKeeper(QWidget& window, Settings& settings, const QString& name)
    : QObject(&window), window_(window), settings_(settings), name_(name), later_(new QTimer(this)) {
  later_->setSingleShot(true);
  later_->setInterval(kKeepAfterMs);
  connect(later_, &QTimer::timeout, this, &GeometryKeeper::keep);
  // A geometry that makes no sense is refused by Qt: the window keeps its own size.
  const QByteArray kept = settings_.windowGeometry(name_);
  if (!kept.isEmpty()) window_.restoreGeometry(kept);
  window_.installEventFilter(this);
}

void GeometryKeeper::keep() {
  // A save that is still waiting is covered by this one. A minimized window writes nothing, and
  // the geometry kept earlier stays.
  later_->stop();
  if (window_.isMinimized()) return;
  settings_.setWindowGeometry(name_, window_.saveGeometry());
}

bool GeometryKeeper::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &window_) {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
        // Starting a running timer begins its wait again: moves at 0, 200 and 400 ms lead to one
        // write at 900 ms.
        if (window_.isVisible()) later_->start();
        break;
      case QEvent::Hide: keep(); break;
      default: break;
    }
  }
  return QObject::eventFilter(watched, event);
}

RecentFilesMenu::RecentFilesMenu(Settings& settings, std::function<void(const QString&)> open, QWidget* parent)
    : QMenu(tr("最近打开(&R)"), parent), settings_(settings), open_(std::move(open)) {
  setAccessibleName(tr("最近打开"));
  setToolTipsVisible(true);
  connect(this, &QMenu::aboutToShow, this, &RecentFilesMenu::refill);
  refill();
}

void RecentFilesMenu::refill() {
  clear();
  const QStringList files = settings_.recentFiles();
  int n = 0;
  for (const QString& path : files) {
    ++n;
    // One line, whatever the name holds; the number is the key in the menu.
    const QString name = common::shownPath(QFileInfo(path).fileName());
    // The third file reads "&3 name" and the tenth "1&0 name", so the keys 1 to 9 and then 0 open
    // the ten files.
    const QString label = n < 10 ? QStringLiteral("&%1 %2").arg(n).arg(name) : QStringLiteral("1&0 %1").arg(name);
    QAction* a = addAction(label, this, [this, path] { open_(path); });
    a->setData(path);
    const QString shown = common::shownPath(QDir::toNativeSeparators(path));
    // Looked up at each refill, so a file that is back can be chosen the next time the menu opens.
    if (QFileInfo(path).isFile()) {
      a->setToolTip(shown);
    } else {
      a->setEnabled(false);
      a->setToolTip(tr("找不到文件: %1").arg(shown));
    }
  }
  if (files.isEmpty()) {
    addAction(tr("(无)"))->setEnabled(false);
    return;
  }
  addSeparator();
  addAction(tr("清除列表"), this, [this] {
    settings_.clearRecentFiles();
    refill();
  });
}

}  // namespace app
