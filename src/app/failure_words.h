// The window's words for what failed: one place that turns the program's
// failures into text in the interface language.
#pragma once

#include "common/failure.h"

#include <QString>

namespace app {

// "name: 磁盘空间不足 (No space left on device)": the file's name, what went
// wrong in the interface language, the system's reason.
QString saveFailureText(const common::Failure& f);
// Why a file could not be read, without its name.
QString readFailureText(const common::Failure& f);
// Why the measurement library cannot keep or show anything: "library.sqlite:
// 正被另一个程序占用 (in use by another program)". libraryPath names the file
// when the failure does not.
QString libraryFailureText(const common::Failure& f, const QString& libraryPath);

}  // namespace app
