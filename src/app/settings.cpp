/*
 * Keeps the program's settings in a QSettings store and checks each value as it is read. user()
 * and file() open the store; store_ is set only if it could be read, and without it reads give
 * defaults and writes do nothing. number, text and choice are the checked reads under most
 * getters, and write is the one way out to the store. Keys whose value was not used gather in
 * refused_, from which problem() makes its message.
 */
#include "app/settings.h"

#include "app/failure_words.h"
#include "app/figure_options_dialog.h"
#include "app/options.h"
#include "common/log_categories.h"
#include "common/read_file.h"
#include "common/shown_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <cmath>

namespace app {

namespace {

const QString kName = QStringLiteral("Phylomet");
// A settings file is a few hundred bytes; anything much longer is not ours.
constexpr qint64 kMaxBytes = qint64(1) << 20;

// In the order of online::Quantity.
const char* const kQuantityKeys[online::kQuantityCount] = {"sample_co2", "co2_difference", "sample_rh"};

// limitKey(0, "sd") gives "stability/sample_co2/sd".
QString limitKey(int q, const char* which) {
  return QStringLiteral("stability/%1/%2").arg(QLatin1String(kQuantityKeys[q]), QLatin1String(which));
}

}  // namespace

// Defaulted here, where QSettings is a complete type, as deleting the one in store_ requires.
Settings::Settings() = default;
Settings::~Settings() = default;
Settings::Settings(Settings&&) noexcept = default;
Settings& Settings::operator=(Settings&&) noexcept = default;

QString Settings::userLocation() {
#ifdef _WIN32
  return QSettings(QSettings::NativeFormat, QSettings::UserScope, kName, kName).fileName();
#else
  // Where QSettings keeps them itself (~/.config/Phylomet/Phylomet.conf).
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') + kName +
         QLatin1Char('/') + kName + QStringLiteral(".conf");
#endif
}

Settings Settings::user() {
#ifdef _WIN32
  // The registry, where Windows programs keep theirs.
  Settings s;
  auto store = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, kName, kName);
  store->allKeys();  // read now, so the status tells
  s.fileName_ = store->fileName();
  if (store->status() == QSettings::NoError) s.store_ = std::move(store);
  else s.unreadable_ = tr("无法读取");
  return s;
#else
  // The file QSettings would choose, looked at before it is read.
  return file(userLocation());
#endif
}

Settings Settings::file(const QString& path) {
  Settings s;
  s.fileName_ = path;
  // QSettings reads whatever is there as it starts: a FIFO would hold the
  // window before it is shown, a huge file would fill the memory.
  if (QFileInfo::exists(path)) {
    // The bytes read are not used; this only finds out whether the file can be read within
    // kMaxBytes (1048576).
    const common::ReadResult r = common::readRegularFile(QFile::encodeName(path), kMaxBytes);
    if (!r.ok) {
      s.unreadable_ = readFailureText(r.failure);
      qCDebug(common::lcFiles) << "settings not read:" << path << r.failure.reason();
      return s;
    }
  }
  auto store = std::make_unique<QSettings>(path, QSettings::IniFormat);
  // QSettings reads at the first look at a value; only then does its status tell.
  store->allKeys();
  switch (store->status()) {
    // Only a store read without error is kept, so a damaged file is never overwritten with
    // defaults.
    case QSettings::NoError: s.store_ = std::move(store); break;
    case QSettings::FormatError: s.unreadable_ = tr("不是设置文件"); break;
    case QSettings::AccessError: s.unreadable_ = tr("无法读取"); break;
  }
  if (!s.store_) qCDebug(common::lcFiles) << "settings not read:" << path << "status" << store->status();
  return s;
}

QString Settings::problem() const {
  const QString name = common::shownPath(QDir::toNativeSeparators(fileName_));
  // The gravest problem wins: settings not read at all, then not saved, then single values
  // refused.
  if (!unreadable_.isEmpty()) return tr("设置未读入，本次使用默认设置，更改不保存: %1: %2").arg(name, unreadable_);
  if (unwritable_) return tr("设置无法保存: %1").arg(name);
  if (!refused_.isEmpty())
    return tr("设置中有无效的值，已改用默认值: %1 (%2)").arg(refused_.join(QStringLiteral(", ")), name);
  return {};
}

// Gives the value only if it is finite and within lo to hi, both ends included. With 0 as lo, "0"
// and " 0.5 " are taken, "-1" and "abc" are refused and noted once per key.
std::optional<double> Settings::number(const QString& key, double lo, double hi) {
  if (!store_) return std::nullopt;
  const QVariant v = store_->value(key);
  bool ok = false;
  double x = 0;
  // An INI file holds text; a number written by the program reads back as one.
  if (v.typeId() == QMetaType::QString) x = v.toString().trimmed().toDouble(&ok);
  else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
    x = v.toDouble(&ok);
  if (ok && std::isfinite(x) && x >= lo && x <= hi) return x;
  // Missing is the default; there but unreadable (a type this program does
  // not know) is a value that was not used.
  if (!v.isValid() && !store_->contains(key)) return std::nullopt;
  qCDebug(common::lcFiles) << "settings: value of" << key << "not used:" << v;
  if (!refused_.contains(key)) refused_ << key;
  return std::nullopt;
}

void Settings::write(const QList<std::pair<QString, QVariant>>& values) {
  if (!store_) return;
  for (const auto& [key, value] : values) {
    store_->setValue(key, value);
    // The new value replaces the refused one, so problem() no longer names this key.
    refused_.removeAll(key);
  }
  // Now: the program ends at once (std::_Exit) and would lose a later sync.
  store_->sync();
  // The flag also keeps a failure that lasts from being logged at each write.
  if (store_->status() != QSettings::NoError && !unwritable_) {
    unwritable_ = true;
    qCDebug(common::lcFiles) << "settings not written:" << fileName_ << "status" << store_->status();
  }
}

online::StabilityLimits Settings::stabilityLimits() {
  online::StabilityLimits limits;
  for (int q = 0; q < online::kQuantityCount; ++q) {
    online::StabilityLimit& l = limits.of[size_t(q)];
    // Each limit falls back by itself: a refused slope keeps its default while a good sd beside it
    // is still used.
    if (const auto v = number(limitKey(q, "slope_per_minute"), 0, online::kMaxStabilityLimit)) l.slopePerMinute = *v;
    if (const auto v = number(limitKey(q, "sd"), 0, online::kMaxStabilityLimit)) l.sd = *v;
  }
  return limits;
}

void Settings::setStabilityLimits(const online::StabilityLimits& limits) {
  QList<std::pair<QString, QVariant>> values;
  for (int q = 0; q < online::kQuantityCount; ++q) {
    const online::StabilityLimit& l = limits.of[size_t(q)];
    values.append({limitKey(q, "slope_per_minute"), l.slopePerMinute});
    values.append({limitKey(q, "sd"), l.sd});
  }
  write(values);
}

std::optional<QString> Settings::text(const QString& key) {
  // Checked first, so that a key never written counts as missing and not as refused.
  if (!store_ || !store_->contains(key)) return std::nullopt;
  const QVariant v = store_->value(key);
  if (v.typeId() == QMetaType::QString) return v.toString();
  qCDebug(common::lcFiles) << "settings: value of" << key << "not used:" << v;
  if (!refused_.contains(key)) refused_ << key;
  return std::nullopt;
}

std::optional<QString> Settings::choice(const QString& key, const QStringList& allowed) {
  const std::optional<QString> t = text(key);
  if (!t) return std::nullopt;
  const QString v = t->trimmed();
  // Spaces around the word are forgiven, its case is not: " best " passes, "Best" is refused.
  if (allowed.contains(v)) return v;
  qCDebug(common::lcFiles) << "settings: value of" << key << "not used:" << *t;
  if (!refused_.contains(key)) refused_ << key;
  return std::nullopt;
}

namespace {
QString folderKey(const QString& kind) { return QStringLiteral("folders/") + kind; }
const QString kRecentKey = QStringLiteral("recent/files");
const QString kModelKey = QStringLiteral("light_response/model");
const QString kGroupingKey = QStringLiteral("light_response/grouping");
const QString kIntervalsKey = QStringLiteral("light_response/intervals");
// Written as words, so that choice() can check them like the other choices.
const QString kTrue = QStringLiteral("true"), kFalse = QStringLiteral("false");
QString geometryKey(const QString& window) { return QStringLiteral("windows/%1/geometry").arg(window); }
}  // namespace

QString Settings::folder(const QString& kind) {
  const std::optional<QString> f = text(folderKey(kind));
  // A folder since removed, or a path that is no folder, is no answer: the
  // dialog starts where it would without one.
  if (!f || f->isEmpty() || !QDir::isAbsolutePath(*f) || !QFileInfo(*f).isDir()) return {};
  return *f;
}

void Settings::setFolder(const QString& kind, const QString& folder) {
  // An unchanged folder costs no write and sync. A missing key gives no text, which differs from
  // any folder, so the first one is written.
  if (folder.isEmpty() || text(folderKey(kind)) == folder) return;
  write({{folderKey(kind), folder}});
}

QStringList Settings::recentFiles() {
  if (!store_ || !store_->contains(kRecentKey)) return {};
  const QVariant v = store_->value(kRecentKey);
  // An INI list of one reads back as a string.
  QStringList files;
  if (v.typeId() == QMetaType::QString) files << v.toString();
  else if (v.typeId() == QMetaType::QStringList) files = v.toStringList();
  else {
    if (!refused_.contains(kRecentKey)) refused_ << kRecentKey;
    return {};
  }
  QStringList kept;
  for (const QString& f : files) {
    // Only absolute paths count, and of duplicates the first stays, which keeps the newest place.
    if (f.isEmpty() || !QDir::isAbsolutePath(f) || kept.contains(f)) continue;
    kept << f;
    if (kept.size() == kMaxRecentFiles) break;
  }
  return kept;
}

void Settings::addRecentFile(const QString& path) {
  if (!store_) return;
  const QFileInfo info(path);
  // The canonical path resolves links, so one file reached by two paths is listed once. It is
  // empty for a file that does not exist, hence the absolute path there.
  const QString file = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
  QStringList files = recentFiles();
  // Removing before prepending moves a known file to the front: a, b, c with c opened again
  // becomes c, a, b.
  files.removeAll(file);
  files.prepend(file);
  while (files.size() > kMaxRecentFiles) files.removeLast();
  write({{kRecentKey, files}});
}

void Settings::clearRecentFiles() { write({{kRecentKey, QStringList()}}); }

Settings::FitChoices Settings::fitChoices() {
  FitChoices c;
  // A missing or refused choice is stored as no value, and does not affect the others.
  c.model = choice(kModelKey, {QStringLiteral("nrh"), QStringLiteral("rh"), QStringLiteral("exp"), QStringLiteral("ye"),
                               QStringLiteral("all"), QStringLiteral("best")});
  c.grouping = choice(kGroupingKey, {QStringLiteral("name"), QStringLiteral("name-day")});
  if (const auto on = choice(kIntervalsKey, {kTrue, kFalse})) c.intervals = *on == kTrue;
  return c;
}

void Settings::setFitChoices(const QString& model, const QString& grouping, bool intervals) {
  write({{kModelKey, model}, {kGroupingKey, grouping}, {kIntervalsKey, intervals ? kTrue : kFalse}});
}

namespace {
const char* const kFigureKeys[] = {"figure/width", "figure/height", "figure/unit", "figure/dpi", "figure/font_pt"};
}

std::optional<FigureOptions> Settings::figureOptions() {
  // The width key stands for the whole set: without it no figure options were saved, and nothing
  // is noted as refused.
  if (!store_ || !store_->contains(QLatin1String(kFigureKeys[0]))) return std::nullopt;
  const auto w = number(QLatin1String(kFigureKeys[0]), 0, 1e6);
  const auto h = number(QLatin1String(kFigureKeys[1]), 0, 1e6);
  const auto unit = choice(QLatin1String(kFigureKeys[2]), {QStringLiteral("mm"), QStringLiteral("in")});
  // These bounds are only coarse, figureOptionsInRange does the finer check; but 1e6 keeps the
  // conversion to int below from overflowing.
  const auto dpi = number(QLatin1String(kFigureKeys[3]), 0, 1e6);
  const auto font = number(QLatin1String(kFigureKeys[4]), 0, 1e6);
  // A value that is no number was noted by number(); one that is a number
  // but out of the dialog's range makes the whole set the default.
  if (!w || !h || !unit || !dpi || !font) return std::nullopt;
  const FigureOptions o{*w, *h, *unit == QStringLiteral("in"), int(*dpi), *font};
  // int() would cut 300.5 to 300 unnoticed, so a dpi that is not whole refuses the set.
  if (*dpi == std::floor(*dpi) && figureOptionsInRange(o)) return o;
  if (!refused_.contains(QStringLiteral("figure"))) refused_ << QStringLiteral("figure");
  return std::nullopt;
}

void Settings::setFigureOptions(const FigureOptions& o) {
  write({{QLatin1String(kFigureKeys[0]), o.width},
         {QLatin1String(kFigureKeys[1]), o.height},
         {QLatin1String(kFigureKeys[2]), o.inches ? QStringLiteral("in") : QStringLiteral("mm")},
         {QLatin1String(kFigureKeys[3]), o.dpi},
         {QLatin1String(kFigureKeys[4]), o.fontPt}});
  // write() clears only the five keys it wrote; "figure" stands for the set as a whole and is
  // cleared here.
  refused_.removeAll(QStringLiteral("figure"));
}

QByteArray Settings::windowGeometry(const QString& window) {
  if (!store_ || !store_->contains(geometryKey(window))) return {};
  const QVariant v = store_->value(geometryKey(window));
  // Only a byte array is accepted; a value edited into plain text is noted as refused.
  if (v.typeId() == QMetaType::QByteArray) return v.toByteArray();
  if (!refused_.contains(geometryKey(window))) refused_ << geometryKey(window);
  return {};
}

void Settings::setWindowGeometry(const QString& window, const QByteArray& geometry) {
  // An empty geometry leaves the one saved before in place.
  if (geometry.isEmpty()) return;
  write({{geometryKey(window), geometry}});
}

Settings chosenSettings(const Options& options) {
  // A file given in the options replaces the user's own settings entirely; the two are not merged.
  return options.settingsFile.isEmpty() ? Settings::user() : Settings::file(QFile::decodeName(options.settingsFile));
}

}  // namespace app
