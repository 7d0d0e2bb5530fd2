#include "cli/cli_port.h"

#include "cli/terminal_text.h"
#include "download/download.h"

#include <algorithm>
#include <unistd.h>

namespace cli {

namespace {
const int kBarWidth = 40;
}

CliPort::CliPort(std::FILE* messages) : out_(messages) {
  terminal_ = isTerminal(::fileno(out_));
  drawProgress_ = terminal_;
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    if (onTimer_) onTimer_();
  });
}

CliPort::~CliPort() { endProgress(); }

void CliPort::setTable(download::ResultsTable* table, const uint8_t* buffer, download::PathMode mode) {
  table_ = table;
  buffer_ = buffer;
  mode_ = mode;
}

void CliPort::write(const QString& line) {
  // A line in the middle of a drawn bar: clear it, write the line, draw it again below.
  const bool redraw = barShown_;
  if (barShown_) std::fputs("\r\033[K", out_);
  barShown_ = false;
  // Names in a message are shown, not obeyed, on a terminal; its own line breaks stay.
  QByteArray bytes = line.toUtf8();
  if (terminal_) {
    QList<QByteArray> parts = bytes.split('\n');
    for (QByteArray& p : parts) p = terminalLine(p);
    bytes = parts.join('\n');
  }
  std::fputs(bytes.constData(), out_);
  std::fputc('\n', out_);
  std::fflush(out_);
  if (redraw) {
    drawnPermille_ = -1;
    draw();
  }
}

void CliPort::error(const QString& line) { write(QStringLiteral("phylomet-cli: ") + line); }

void CliPort::info(const QString& line) {
  if (echo_) write(line);
}

void CliPort::replaceMessage(const QString& text) {
  if (echo_) write(text);
}

void CliPort::appendMessage(const QString& line) {
  if (echo_) write(line);
}

void CliPort::setChecked(common::Ctl c, bool on) {
  if (c == common::Ctl::RdBtnOpen) openChecked_ = on;
  if (c == common::Ctl::RdBtnClose) closedChecked_ = on;
}

bool CliPort::isChecked(common::Ctl c) const {
  if (c == common::Ctl::RdBtnOpen) return openChecked_;
  if (c == common::Ctl::RdBtnClose) return closedChecked_;
  return false;
}

void CliPort::setProgressRange(int minimum, int maximum) {
  // A bar with no room would never move.
  minimum_ = minimum;
  maximum_ = std::max(maximum, minimum + 1);
  position_ = minimum_;
  drawnPermille_ = -1;
}

void CliPort::setProgress(int64_t position) {
  position_ = std::clamp<int64_t>(position, minimum_, maximum_);
  if (drawProgress_ && echo_) draw();
}

void CliPort::draw() {
  // Redrawn only when the bar moves by a tenth of a percent: a full download
  // sets the position 131,000 times.
  const int permille = int((position_ - minimum_) * 1000 / (maximum_ - minimum_));
  if (permille == drawnPermille_) return;
  drawnPermille_ = permille;
  const int filled = permille * kBarWidth / 1000;
  std::string bar(size_t(filled), '#');
  bar.append(size_t(kBarWidth - filled), '.');
  std::fprintf(out_, "\r[%s] %3d.%d%%", bar.c_str(), permille / 10, permille % 10);
  std::fflush(out_);
  barShown_ = true;
}

void CliPort::endProgress() {
  if (!barShown_) return;
  std::fputc('\n', out_);
  std::fflush(out_);
  barShown_ = false;
}

void CliPort::setTimerEnabled(bool on) {
  if (on) timer_.start();
  else timer_.stop();
}

void CliPort::fillTable(download::PathMode) {
  if (table_ && buffer_) table_->fill(buffer_, download::kDownloadBufferSize, mode_);
}

}  // namespace cli
