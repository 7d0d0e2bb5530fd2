// Which of the instrument's two measurements a record, a table or a CSV file
// belongs to.
#pragma once

namespace download {

enum class PathMode { OpenPath, ClosedPath };

}  // namespace download
