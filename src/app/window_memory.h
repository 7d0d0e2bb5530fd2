// What the windows remember between runs through the settings: the place and
// size of the analysis windows, and the 最近打开 menu of files opened.
#pragma once

#include "app/settings.h"

#include <QMenu>
#include <QObject>
#include <QString>
#include <functional>

class QTimer;
class QWidget;

namespace app {

// Restores a window's place and size as it is made (when the settings hold
// them and they make sense), and keeps them a moment after each move or
// resize and as the window hides.
class GeometryKeeper : public QObject {
 public:
  GeometryKeeper(QWidget& window, Settings& settings, const QString& name);
  // Writes the window's place and size now (the program ends at once).
  void keep();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget& window_;
  Settings& settings_;
  QString name_;
  QTimer* later_;
};

// 文件 → 最近打开: the files last opened, the latest first; one that is
// gone is greyed, its path in the tip. Filled from the settings as it opens.
class RecentFilesMenu : public QMenu {
  Q_OBJECT
 public:
  RecentFilesMenu(Settings& settings, std::function<void(const QString& path)> open, QWidget* parent = nullptr);
  // Lists the files the settings hold now.
  void refill();

 private:
  Settings& settings_;
  std::function<void(const QString&)> open_;
};

}  // namespace app
