// A recording stand-in for the main window: what the instrument logic did to
// each control, and a log of the message panel.
#pragma once

#include "common/window_port.h"
#include "download/table_port.h"

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <vector>

namespace testing_support {

// Implements the window and table ports in memory, so logic written against them can run without a
// GUI. Setters store their last value in public fields that a test reads back, while table fills
// are kept as a list in call order. No timer runs here: its interval and enabled flag are only
// stored.
class FakeWindow : public common::WindowPort, public download::TablePort {
 public:
  struct Control {
    bool enabled = true;
    bool visible = true;
    QString text;
    QString hint;
    uint32_t color = 0;
    bool checked = false;
  };

  FakeWindow();

  // The enum value is the array index with no range check, so c must be below Ctl::Count.
  Control& operator[](common::Ctl c) { return controls[size_t(c)]; }
  const Control& operator[](common::Ctl c) const { return controls[size_t(c)]; }

  // The message panel's lines.
  QStringList messageLines() const { return message.split(QLatin1Char('\n')); }

  void setEnabled(common::Ctl c, bool on) override { (*this)[c].enabled = on; }
  void setVisible(common::Ctl c, bool on) override { (*this)[c].visible = on; }
  void setText(common::Ctl c, const QString& text) override { (*this)[c].text = text; }
  void setHint(common::Ctl c, const QString& hint) override { (*this)[c].hint = hint; }
  void setColor(common::Ctl c, uint32_t rgb) override { (*this)[c].color = rgb; }
  void setActivePage(common::Ctl page) override { activePage = page; }
  // Checking RdBtnOpen or RdBtnClose clears the other and calls fillTable() only if it was off
  // before: checking RdBtnClose twice gives one ClosedPath fill. Unchecking changes nothing else.
  void setChecked(common::Ctl c, bool on) override;
  bool isChecked(common::Ctl c) const override { return (*this)[c].checked; }
  void replaceMessage(const QString& text) override { message = text; }
  // The line break goes before the new line, so appending to an empty message leaves an empty
  // first line in messageLines().
  void appendMessage(const QString& line) override { message += QLatin1Char('\n') + line; }
  void setProgressRange(int minimum, int maximum) override {
    progressMin = minimum;
    progressMax = maximum;
    // A new range also restarts the position; setProgress() stores values without clamping them to
    // the range.
    progress = minimum;
  }
  void setProgress(int64_t position) override { progress = position; }
  int progressMaximum() const override { return progressMax; }
  void setTimerInterval(int ms) override { timerInterval = ms; }
  void setTimerEnabled(bool on) override { timerEnabled = on; }
  void fillTable(download::PathMode mode) override {
    fills.push_back(mode);
    // Runs after the mode is recorded, so the callback already sees this fill in fills; it may be
    // left unset.
    if (onFill) onFill(mode);
  }

  std::array<Control, size_t(common::Ctl::Count)> controls{};
  common::Ctl activePage = common::Ctl::TabSheet1;
  // Stays as the first line until replaceMessage() is called, since appendMessage() only adds to
  // it.
  QString message = QStringLiteral("RichEdit1");
  int progressMin = 0, progressMax = 100;
  int64_t progress = 0;
  int timerInterval = 500;
  bool timerEnabled = false;
  std::vector<download::PathMode> fills;
  std::function<void(download::PathMode)> onFill;
};

}  // namespace testing_support
