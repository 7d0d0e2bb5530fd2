#include "download/csv_export.h"

namespace download {

QByteArray csvBytes(const ResultsTable&) { return {}; }

SaveResult saveCsv(const ResultsTable&, const QString&) { return {false, QStringLiteral("not built")}; }

}  // namespace download
