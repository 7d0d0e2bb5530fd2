// A data package in the leaf gas-exchange reporting format: its files made
// from the contents, and written whole or not at all as a folder or a zip.
#pragma once

#include "common/failure.h"
#include "package/contents.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

namespace package {

struct PackageFile {
  QString name;  // PREFIX_survey.csv
  QByteArray bytes;
};

// Every file of the package, README.txt and the file-level metadata included.
// The open-path tables and their methods only with open-path records, the
// curve tables only with fits, the closed-path table only with its records.
std::vector<PackageFile> buildPackage(const Contents& c);

// This program's version, for the methods and the instrument file.
QString programVersion();

// Whether the contents hold a record to package.
inline bool hasRecords(const Contents& c) { return !c.open.rows.empty() || !c.closed.rows.empty(); }

enum class Form { Folder, Zip };
// A name ending in .zip (any case) is the zip form.
Form formOf(const QByteArray& path);

// What stands at a folder's place: nothing, an empty folder, a folder with
// files, or something that is no folder.
enum class Place { Missing, EmptyFolder, FullFolder, NotFolder };
Place placeOf(const QByteArray& path);

// Writes the files as the folder path: made in a temporary folder beside it
// and renamed into place, so a failure leaves nothing. An empty folder there
// is taken; one with files is replaced only with replace (the earlier folder
// is kept until the new one is in place).
common::Failure writeFolder(const std::vector<PackageFile>& files, const QByteArray& path, bool replace);

// The files as one zip archive (libzip), through the program's one file output.
common::Failure writeZip(const std::vector<PackageFile>& files, const QByteArray& path);
// The archive's bytes.
QByteArray zipBytes(const std::vector<PackageFile>& files, common::Failure* failure);

}  // namespace package
