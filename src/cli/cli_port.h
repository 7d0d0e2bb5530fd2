// The window as phylomet-cli gives it to the instrument logic: the message
// panel becomes lines on stderr, the progress bar a bar on stderr (only on a
// terminal), the table fill fills a ResultsTable, Timer1 a QTimer.
#pragma once

#include "common/window_port.h"
#include "download/results_table.h"
#include "download/table_port.h"

#include <QTimer>
#include <cstdio>
#include <functional>

namespace cli {

class CliPort : public common::WindowPort, public download::TablePort {
 public:
  explicit CliPort(std::FILE* messages = stderr);
  ~CliPort() override;

  // Whether the message panel's texts are written out; off, only errors are.
  void setEcho(bool on) { echo_ = on; }
  bool echo() const { return echo_; }
  // Whether progress is drawn; the default is whether the stream is a terminal.
  void setDrawProgress(bool on) { drawProgress_ = on; }
  // The table a fill fills, over this buffer, with this table's mode whatever
  // the logic asks: the command decides which table it writes.
  void setTable(download::ResultsTable* table, const uint8_t* buffer, download::PathMode mode);
  // What Timer1 runs.
  void setOnTimer(std::function<void()> onTimer) { onTimer_ = std::move(onTimer); }

  // An error line of the program itself; clears a drawn bar first.
  void error(const QString& line);
  void info(const QString& line);
  // Ends a drawn bar with its line.
  void endProgress();

  void setEnabled(common::Ctl, bool) override {}
  void setVisible(common::Ctl, bool) override {}
  void setText(common::Ctl, const QString&) override {}
  void setHint(common::Ctl, const QString&) override {}
  void setColor(common::Ctl, uint32_t) override {}
  void setActivePage(common::Ctl) override {}
  void setChecked(common::Ctl c, bool on) override;
  bool isChecked(common::Ctl c) const override;
  void replaceMessage(const QString& text) override;
  void appendMessage(const QString& line) override;
  void setProgressRange(int minimum, int maximum) override;
  void setProgress(int64_t position) override;
  int progressMaximum() const override { return maximum_; }
  void setTimerInterval(int ms) override { timer_.setInterval(ms); }
  void setTimerEnabled(bool on) override;
  void fillTable(download::PathMode mode) override;

 private:
  void write(const QString& line);
  void draw();

  std::FILE* out_;
  bool echo_ = true;
  bool terminal_ = false;
  bool drawProgress_ = false;
  bool barShown_ = false;
  bool openChecked_ = true;
  bool closedChecked_ = false;
  int minimum_ = 0;
  int maximum_ = 100;
  int64_t position_ = 0;
  int drawnPermille_ = -1;
  download::ResultsTable* table_ = nullptr;
  const uint8_t* buffer_ = nullptr;
  download::PathMode mode_ = download::PathMode::OpenPath;
  QTimer timer_;
  std::function<void()> onTimer_;
};

}  // namespace cli
