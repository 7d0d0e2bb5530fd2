// The package written whole or not at all: a folder made beside its place
// and renamed into it, or a zip archive through the one file output.
#include "package/package.h"

#include "common/output_file.h"
#include "common/sys_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <zip.h>

namespace package {

namespace {

// Paths travel as bytes in the file system's encoding and become QString only for Qt's file
// classes.
QString textPath(const QByteArray& path) { return QFile::decodeName(path); }

// Stops at the first file that fails and leaves the earlier ones where they are; the caller's
// temporary folder takes them away.
common::Failure writeAllFiles(const std::vector<PackageFile>& files, const QString& folder) {
  for (const PackageFile& f : files) {
    const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + f.name);
    const common::Failure failure =
        common::saveFile(path, [&f](const auto& sink) { return sink(f.bytes.constData(), f.bytes.size()); });
    if (failure) return failure;
  }
  return {};
}

// The parent folder, "." for a bare name.
QString parentOf(const QString& path) {
  const QFileInfo info(path);
  return info.absolutePath();
}

}  // namespace

Place placeOf(const QByteArray& path) {
  const QFileInfo info(textPath(path));
  // exists() follows links, so a dangling link looks missing; the isSymLink test makes it
  // NotFolder instead. A link to a folder counts as that folder.
  if (!info.exists() && !info.isSymLink()) return Place::Missing;
  if (!info.isDir()) return Place::NotFolder;
  const QDir dir(textPath(path));
  // Hidden and system entries count as well: a folder holding just ".git" is full, not empty.
  return dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System) ? Place::EmptyFolder
                                                                                            : Place::FullFolder;
}

// The refusals come first, then the new files are written aside, and the target is touched only
// after all of them have been saved.
common::Failure writeFolder(const std::vector<PackageFile>& files, const QByteArray& path, bool replace) {
  const QString target = QFileInfo(textPath(path)).absoluteFilePath();
  const Place place = placeOf(path);
  if (place == Place::NotFolder) return common::Failure(common::Fault::Open, ENOTDIR, path);
  if (place == Place::FullFolder && !replace) return common::Failure(common::Fault::Open, EEXIST, path);
  // A folder there that cannot be written to is not quietly swapped for a new one.
  if (place != Place::Missing && !common::sys::canMakeFilesIn(path))
    return common::Failure(common::Fault::Open, EACCES, path);
  const QString parent = parentOf(target);
  const QString name = QFileInfo(target).fileName();
  // Made in the target's own parent so that the later rename stays within one file system. For
  // /data/pkg the name starts with /data/.pkg.new-. Until auto-remove is switched off, each early
  // return deletes the folder.
  QTemporaryDir made(parent + QStringLiteral("/.") + name + QStringLiteral(".new-XXXXXX"));
  if (!made.isValid()) {
    const bool writable = common::sys::canMakeFilesIn(QFile::encodeName(parent));
    return common::Failure(common::Fault::Open, writable ? EIO : EACCES, QFile::encodeName(parent));
  }
  if (common::Failure f = writeAllFiles(files, made.path())) return f;
  QDir up(parent);
  QString earlier;
  std::unique_ptr<QTemporaryDir> aside;
  // rmdir removes only an empty folder, so a file put there since placeOf looked makes this fail
  // and is not lost.
  if (place == Place::EmptyFolder && !up.rmdir(name)) return common::Failure(common::Fault::Replace, EACCES, path);
  if (place == Place::FullFolder) {
    // Moved aside, not deleted, until the new folder stands in its place.
    aside = std::make_unique<QTemporaryDir>(parent + QStringLiteral("/.") + name + QStringLiteral(".old-XXXXXX"));
    // The temporary folder serves to reserve a unique name; it is removed at once so that the
    // earlier folder can be renamed to it.
    if (!aside->isValid() || !up.rmdir(QFileInfo(aside->path()).fileName()))
      return common::Failure(common::Fault::Replace, EIO, path);
    earlier = aside->path();
    if (!up.rename(name, QFileInfo(earlier).fileName())) return common::Failure(common::Fault::Replace, EACCES, path);
  }
  if (!up.rename(QFileInfo(made.path()).fileName(), name)) {
    // Puts back what stood there: the earlier folder under its old name, or a new empty folder for
    // the one removed.
    if (!earlier.isEmpty()) up.rename(QFileInfo(earlier).fileName(), name);
    else if (place == Place::EmptyFolder) up.mkdir(name);
    return common::Failure(common::Fault::Replace, EIO, path);
  }
  // The folder now stands under its final name, so the temporary object must no longer clean up.
  made.setAutoRemove(false);
  common::sys::syncFolder(QFile::encodeName(parent));
  // The result is not checked: the new package is in place, and a leftover of the old one does not
  // turn the save into a failure.
  if (aside) QDir(earlier).removeRecursively();
  return {};
}

// Builds the archive in a libzip memory buffer and copies it out. An empty result means failure,
// with the reason in failure when the caller passed one.
QByteArray zipBytes(const std::vector<PackageFile>& files, common::Failure* failure) {
  const auto fail = [&](zip_error_t* e) {
    if (failure) {
      *failure = common::Failure(common::Fault::Write, EIO);
      failure->detail = QString::fromUtf8(zip_error_strerror(e));
    }
    return QByteArray();
  };
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!buffer) return fail(&error);
  // On success the archive takes over the buffer source; on failure it is still ours to free.
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (!archive) {
    zip_source_free(buffer);
    return fail(&error);
  }
  zip_source_keep(buffer);  // its bytes are read after the archive is closed
  for (const PackageFile& f : files) {
    // The final 0 tells libzip not to free the bytes. It does not copy them either but reads them
    // in zip_close, so files must stay unchanged until then.
    zip_source_t* s = zip_source_buffer(archive, f.bytes.constData(), zip_uint64_t(f.bytes.size()), 0);
    // The archive owns the source only once the add succeeds, hence the free on failure. Without
    // an overwrite flag, a name given twice is an error.
    if (!s || zip_file_add(archive, f.name.toUtf8().constData(), s, ZIP_FL_ENC_UTF_8) < 0) {
      if (s) zip_source_free(s);
      // The error belongs to the archive, so it is copied before zip_discard frees it.
      zip_error_set(&error, zip_error_code_zip(zip_get_error(archive)), zip_error_code_system(zip_get_error(archive)));
      zip_discard(archive);
      zip_source_free(buffer);
      return fail(&error);
    }
  }
  // Compression and writing happen here; a failed close leaves the archive open, so it still has
  // to be discarded.
  if (zip_close(archive) < 0) {
    zip_error_set(&error, zip_error_code_zip(zip_get_error(archive)), zip_error_code_system(zip_get_error(archive)));
    zip_discard(archive);
    zip_source_free(buffer);
    return fail(&error);
  }
  QByteArray out;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_source_stat(buffer, &st) < 0 || zip_source_open(buffer) < 0) {
    zip_error_set(&error, ZIP_ER_READ, 0);
    zip_source_free(buffer);
    return fail(&error);
  }
  out.resize(qsizetype(st.size));
  const zip_int64_t read = zip_source_read(buffer, out.data(), st.size);
  zip_source_close(buffer);
  zip_source_free(buffer);
  if (read != zip_int64_t(st.size)) {
    zip_error_set(&error, ZIP_ER_READ, 0);
    return fail(&error);
  }
  return out;
}

// The archive is complete in memory before the path is touched, so a libzip failure leaves an
// existing file as it was.
common::Failure writeZip(const std::vector<PackageFile>& files, const QByteArray& path) {
  common::Failure failure;
  const QByteArray bytes = zipBytes(files, &failure);
  if (failure) return failure;
  return common::saveFile(path, [&bytes](const auto& sink) { return sink(bytes.constData(), bytes.size()); });
}

}  // namespace package
