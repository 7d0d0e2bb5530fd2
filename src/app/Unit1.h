// The main window TForm1: its controls, their layout, and the handlers that
// wire them to the instrument logic.
#pragma once

#include "app/anchors.h"
#include "app/save_dialog.h"
#include "session/session.h"
#include "common/window_port.h"
#include "download/results_table.h"
#include "download/table_port.h"

#include <QWidget>
#include <array>
#include <functional>

class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableView;
class QTimer;

class TForm1 : public QWidget, public common::WindowPort, public download::TablePort {
  Q_OBJECT
 public:
  explicit TForm1(ilink::HidPlatform& platform, QWidget* parent = nullptr);
  ~TForm1() override;

  // Handlers.
  void FormCreate() {}
  void FormShow();
  // Before the window closes: CanClose false keeps it open and running.
  void FormCloseQuery(bool& CanClose);
  void FormClose();
  // The trace file could not take a line: said once in the message panel.
  void traceFailed(const QString& why);
  void BtnExitClick();
  void BtnTransClick();
  void BtnOnLineClick();
  void BtnSaveClick();
  void RdBtnOpenClick();
  void RdBtnCloseClick();
  void Timer1Timer();

  void FillOpenPSGrid(const uint8_t* buffer);
  void FillClosePSGrid(const uint8_t* buffer);

  session::Session& session() { return *session_; }
  download::ResultsTable& table() { return *table_; }
  QWidget* control(common::Ctl c) const { return ctl_[size_t(c)]; }

  // Runs SaveDialog1 modally; true when the user accepted. Tests replace it.
  app::DialogRunner runSaveDialog;

  // When frames of the session log not yet saved would go: the exit, or a new
  // online session (its first frame clears the log).
  enum class LogDrop { Exit, NewSession };
  // Asked by the exit paths (BtnExit, the close's FormCloseQuery) and by
  // BtnOnLine switching online work on, before their steps, only while the
  // log holds unsaved frames; false: the handler does nothing. Unset: nothing
  // is asked.
  std::function<bool(LogDrop)> confirmDropLog;

  // WindowPort
  using QWidget::setEnabled;
  using QWidget::setVisible;
  void setEnabled(common::Ctl c, bool on) override;
  void setVisible(common::Ctl c, bool on) override;
  void setText(common::Ctl c, const QString& text) override;
  void setHint(common::Ctl c, const QString& hint) override;
  void setColor(common::Ctl c, uint32_t rgb) override;
  void setActivePage(common::Ctl page) override;
  void setChecked(common::Ctl c, bool on) override;
  bool isChecked(common::Ctl c) const override;
  void replaceMessage(const QString& text) override;
  void appendMessage(const QString& line) override;
  void setProgressRange(int minimum, int maximum) override;
  void setProgress(int64_t position) override;
  int progressMaximum() const override;
  void setTimerInterval(int ms) override;
  void setTimerEnabled(bool on) override;
  void fillTable(download::PathMode mode) override;

  // Controls.
  QPushButton* BtnTrans;
  QPushButton* BtnOnLine;
  QPushButton* BtnExit;
  QTabWidget* PageControl1;
  QWidget* TabSheet1;
  QPushButton* BtnSave;
  QTableView* StrGrid1;
  QProgressBar* PBar1;
  QRadioButton* RdBtnOpen;
  QRadioButton* RdBtnClose;
  QWidget* TabSheet2;
  QGroupBox* GroupBox1;
  QLabel* LabelA;
  QLabel* LabelB;
  QLabel* LabelC;
  QGroupBox* GroupBox2;
  std::array<QLabel*, 8> LabelP{};    // LabelP1 .. LabelP7 at 1..7
  std::array<QLabel*, 8> LabelD{};    // LabelD2 .. LabelD7 at 2..7
  std::array<QLineEdit*, 8> EditD{};  // EditD1 .. EditD7 at 1..7
  QGroupBox* GroupBox3;
  QGroupBox* GroupBox4;
  QGroupBox* GroupBox5;
  QLineEdit* EditCO2A;
  QLineEdit* EditRHA;
  QLineEdit* EditCO2B;
  QLineEdit* EditRHB;
  QLineEdit* EditPn;
  QLineEdit* EditTr;
  QLineEdit* EditGs;
  QLineEdit* EditCi;
  QPlainTextEdit* RichEdit1;
  QFileDialog* SaveDialog1;
  QTimer* Timer1;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildControls();
  void applyProgress();
  bool logMayGo(LogDrop when);
  template <class W>
  W* make(common::Ctl id, QWidget* parent, const QRect& geometry, int anchors = app::AnchorLeft | app::AnchorTop);

  app::Anchors anchors_;
  std::array<QWidget*, size_t(common::Ctl::Count)> ctl_{};
  download::ResultsTable* table_;
  std::unique_ptr<session::Session> session_;
  bool shown_ = false;
  int64_t pendingProgress_ = 0;
  bool progressPosted_ = false;
};
