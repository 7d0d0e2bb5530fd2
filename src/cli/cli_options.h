// The command line of phylomet-cli: a command, its options and the global
// --simulate[=IMAGE], --trace=FILE and --sim-fault=FAULT; the help texts.
#pragma once

#include "common/window_port.h"

#include <QString>
#include <QStringList>

namespace cli {

enum class Command { None, List, Download, Decode, Monitor };

struct CliOptions {
  Command command = Command::None;
  bool help = false;

  bool simulate = false;
  QString simulateImage;  // empty: the built-in sample memory
  QString traceFile;
  QStringList simFaults;  // misbehaviour of the simulated instrument

  common::PathMode mode = common::PathMode::OpenPath;
  QString output;  // empty: the window's proposed name in the current folder; "-": stdout
  QString raw;     // keep the downloaded bytes here
  QString image;   // decode: the raw image to read
  double timeoutSeconds = 10;
  bool force = false;
  bool quiet = false;

  QString error;  // set when the command line is wrong
};

CliOptions parseCliOptions(const QStringList& arguments);

// The program's help, or a command's when command is not None.
QString helpText(Command command);

}  // namespace cli
