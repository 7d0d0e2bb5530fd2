// What the program remembers between runs, in one QSettings store that main
// sets up: the desktop's usual place, or the file --settings= names. Without a
// store nothing is read or written. A store that cannot be read is left as it
// is for the run (defaults, nothing written); a value of the wrong type or out
// of range is the default. Either is said once, in problem().
#pragma once

#include "app/plot_export.h"
#include "online/stability.h"

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>
#include <utility>

class QSettings;

namespace app {

struct Options;

class Settings {
  Q_DECLARE_TR_FUNCTIONS(Settings)

 public:
  // No store: every value is its default, nothing is written.
  Settings();
  ~Settings();
  Settings(Settings&&) noexcept;
  Settings& operator=(Settings&&) noexcept;

  // The desktop's usual place, organisation and application "Phylomet".
  static Settings user();
  // Where user() keeps them: a file, or on Windows a registry key.
  static QString userLocation();
  // An INI file of its own; it need not exist yet.
  static Settings file(const QString& path);

  // A store is there and was readable: values are read from it and written to it.
  bool usable() const { return store_ != nullptr; }
  // The file behind the store, for messages; empty without one.
  QString fileName() const { return fileName_; }
  // One line for the status bar when the store was not readable, held values
  // that were not used, or could not take a change; empty while all is well.
  QString problem() const;

  // The stability limits: each value read on its own, the default where it is
  // missing, not a number, negative or above online::kMaxStabilityLimit.
  online::StabilityLimits stabilityLimits();
  void setStabilityLimits(const online::StabilityLimits& limits);

  // The folder a kind of file dialog ("open", "figure", ...) was last answered
  // in; empty when none is kept or it is no folder any more.
  QString folder(const QString& kind);
  void setFolder(const QString& kind, const QString& folder);

  // Files opened, the latest first, at most kMaxRecentFiles; kept whether they
  // are still there or not.
  static constexpr int kMaxRecentFiles = 10;
  QStringList recentFiles();
  void addRecentFile(const QString& path);
  void clearRecentFiles();

  // The light-response window's choices: the model ("nrh", "rh", "exp", "ye",
  // or "all" and "best" for the comparisons), the grouping ("name",
  // "name-day") and the intervals; nothing where none is kept.
  struct FitChoices {
    std::optional<QString> model;
    std::optional<QString> grouping;
    std::optional<bool> intervals;
  };
  FitChoices fitChoices();
  void setFitChoices(const QString& model, const QString& grouping, bool intervals);

  // The size, resolution and type size of exported figures; nothing when none
  // is kept or a value is out of the dialog's ranges.
  std::optional<FigureOptions> figureOptions();
  void setFigureOptions(const FigureOptions& options);

  // An analysis window's place and size (QWidget::saveGeometry); empty when none.
  QByteArray windowGeometry(const QString& window);
  void setWindowGeometry(const QString& window, const QByteArray& geometry);

 private:
  // The text at key if it is one of allowed; another value is noted.
  std::optional<QString> choice(const QString& key, const QStringList& allowed);
  // The value at key if it is a string (an INI file's plain text); a value of
  // another type is noted.
  std::optional<QString> text(const QString& key);
  // A finite number in [lo, hi] at key, if one is there; a value of the wrong
  // type or out of range is noted and gives nothing.
  std::optional<double> number(const QString& key, double lo, double hi);
  // Writes the values now, so that a program that ends at once (std::_Exit)
  // keeps them.
  void write(const QList<std::pair<QString, QVariant>>& values);

  std::unique_ptr<QSettings> store_;
  QString fileName_;
  QString unreadable_;   // why the store is not used
  QStringList refused_;  // keys whose values were not used
  bool unwritable_ = false;
};

// The store the window keeps its settings in: --settings=FILE, else the user's.
Settings chosenSettings(const Options& options);

}  // namespace app
