// The results table as the download sees it: the one operation that shows
// the current download buffer in the table. The window and the CLI implement
// it next to their window port.
#pragma once

#include "download/path_mode.h"

namespace download {

class TablePort {
 public:
  virtual ~TablePort() = default;

  // FillOpenPSGrid / FillClosePSGrid over the current download buffer.
  virtual void fillTable(PathMode mode) = 0;
};

}  // namespace download
