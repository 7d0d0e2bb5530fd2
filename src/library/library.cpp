// Placeholder until the library is built: every call fails.
#include "library/library.h"

#include <QStandardPaths>

namespace library {

namespace {
common::Failure notYet() {
  common::Failure f(common::Fault::Database);
  f.detail = QStringLiteral("not built yet");
  return f;
}
}  // namespace

struct Library::Impl {};

QString defaultLibraryPath() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/library.sqlite");
}

Library::Library(std::unique_ptr<Impl> impl) : d_(std::move(impl)) {}
Library::~Library() = default;
Library::Opened Library::open(const QString&) { return {nullptr, notYet()}; }
QString Library::path() const { return {}; }
ImportOutcome Library::importImage(const ImportSource&, QByteArrayView, const std::function<void(qint64)>&,
                                   const QDateTime&) {
  return {notYet()};
}
ImportOutcome Library::importTable(const ImportSource&, const download::CsvData&, const std::function<void(qint64)>&,
                                   const QDateTime&) {
  return {notYet()};
}
std::vector<ImportInfo> Library::imports(common::Failure* failure) const {
  if (failure) *failure = notYet();
  return {};
}
Found Library::find(const RecordFilter&, bool) const { return {notYet(), {}, {}}; }
QByteArray Library::raw(qint64, common::Failure* failure) const {
  if (failure) *failure = notYet();
  return {};
}
qint64 Library::idOfRecord(QByteArrayView) const { return 0; }
qint64 Library::idOfTableRow(download::PathMode, const QStringList&) const { return 0; }
common::Failure Library::setRemark(qint64, const QString&) { return notYet(); }
common::Failure Library::setLeftOut(qint64, bool) { return notYet(); }
common::Failure Library::backup(const QString&) const { return notYet(); }
common::Failure Library::check() const { return notYet(); }

}  // namespace library
