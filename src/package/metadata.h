// The package's metadata: the methods of each data type, the instrument,
// the file-level metadata that lists every file, and README.txt.
#pragma once

#include "package/contents.h"
#include "package/table.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace package {

enum class MethodsOf { Survey, Curves, Parameters };

// field,value rows over the format's methods fields: what the program knows,
// then what the user gave, N/A for the rest.
QByteArray methodsCsv(const Contents& c, MethodsOf of);
// The filled methods as pairs, for tests and the window.
std::vector<std::pair<QString, QString>> methodsValues(const Contents& c, MethodsOf of);

QByteArray instrumentCsv(const Contents& c);

// One file of the package as the file-level metadata and README.txt list it.
struct FileEntry {
  QString name;
  QString description;
  bool isTable = false;  // a CSV of the reporting format (one header row, columns)
  QString standard;      // what it follows
};

QByteArray flmdCsv(const Contents& c, const std::vector<FileEntry>& files);
QByteArray readmeText(const Contents& c, const std::vector<FileEntry>& files);

}  // namespace package
