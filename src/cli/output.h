// Where a command's table and raw bytes go: the window's proposed file name
// by default, "-" for standard output, never over an existing file without
// --force (a device or FIFO needs none), never one file for two jobs. Every output is written in full
// before any is committed, so a failed command leaves no file behind (a
// stream such as standard output cannot be taken back).
#pragma once

#include "cli/cli_port.h"
#include "common/output_file.h"
#include "workbook/workbook.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace cli {

// GH_O_yyyyMMdd.csv or GH_C_yyyyMMdd.csv, today's date, as the window
// proposes; .xlsx for a workbook.
QByteArray defaultCsvName(download::PathMode mode, bool xlsx = false);
// The table's target of a command: -o's value or the default name.
QByteArray csvTarget(const QByteArray& output, download::PathMode mode, bool xlsx = false);

// A workbook is no text for a terminal: kExitUsage after saying so when path
// is standard output on a terminal, else kExitDone.
int refuseWorkbookOnTerminal(const QByteArray& path, bool xlsx, CliPort& port);

// kExitDone, or kExitNotWritten after saying that path exists (a device,
// a FIFO or standard output is never replaced: always kExitDone).
int refuseExisting(const QByteArray& path, bool force, CliPort& port);

// One file named for two jobs (input, -o, --raw, --trace), whatever the
// spelling or links: kExitUsage after saying which, else kExitDone.
struct NamedPath {
  const char* role;  // "-o", "--raw", ...
  QByteArray path;   // empty or "-": not a file
};
int refuseSameFile(const std::vector<NamedPath>& paths, CliPort& port);

// Bytes handed to a sink in pieces; false when the sink refused one.
using Sink = std::function<bool(const char* data, qsizetype size)>;
using Producer = std::function<bool(const Sink& sink)>;

class Outputs {
 public:
  explicit Outputs(CliPort& port) : port_(port) {}
  // Writes what produce gives to path ("-": standard output), not yet
  // committed. kExitDone, kExitNotWritten, or 128 + a signal's number.
  int write(const QByteArray& path, const Producer& produce);
  // The workbook of contents, made first and then written as write() does.
  int writeWorkbook(const QByteArray& path, const workbook::Contents& contents);
  // Every written file takes its place. kExitDone or kExitNotWritten.
  int commit();

 private:
  int failed(const common::OutputFile& f);

  CliPort& port_;
  std::vector<std::unique_ptr<common::OutputFile>> files_;
  common::Failure made_;  // what failed in making the bytes, when not the output
};

}  // namespace cli
