#include "app/settings.h"

#include "app/failure_words.h"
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

QString limitKey(int q, const char* which) {
  return QStringLiteral("stability/%1/%2").arg(QLatin1String(kQuantityKeys[q]), QLatin1String(which));
}

}  // namespace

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
    case QSettings::NoError: s.store_ = std::move(store); break;
    case QSettings::FormatError: s.unreadable_ = tr("不是设置文件"); break;
    case QSettings::AccessError: s.unreadable_ = tr("无法读取"); break;
  }
  if (!s.store_) qCDebug(common::lcFiles) << "settings not read:" << path << "status" << store->status();
  return s;
}

QString Settings::problem() const {
  const QString name = common::shownPath(QDir::toNativeSeparators(fileName_));
  if (!unreadable_.isEmpty()) return tr("设置未读入，本次使用默认设置，更改不保存: %1: %2").arg(name, unreadable_);
  if (unwritable_) return tr("设置无法保存: %1").arg(name);
  if (!refused_.isEmpty())
    return tr("设置中有无效的值，已改用默认值: %1 (%2)").arg(refused_.join(QStringLiteral(", ")), name);
  return {};
}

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
    refused_.removeAll(key);
  }
  // Now: the program ends at once (std::_Exit) and would lose a later sync.
  store_->sync();
  if (store_->status() != QSettings::NoError && !unwritable_) {
    unwritable_ = true;
    qCDebug(common::lcFiles) << "settings not written:" << fileName_ << "status" << store_->status();
  }
}

online::StabilityLimits Settings::stabilityLimits() {
  online::StabilityLimits limits;
  for (int q = 0; q < online::kQuantityCount; ++q) {
    online::StabilityLimit& l = limits.of[size_t(q)];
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

Settings chosenSettings(const Options& options) {
  return options.settingsFile.isEmpty() ? Settings::user() : Settings::file(QFile::decodeName(options.settingsFile));
}

}  // namespace app
