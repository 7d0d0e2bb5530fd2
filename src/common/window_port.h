// The window as the instrument logic sees it: the controls it changes and the
// few operations it performs on them. TForm1 implements it with widgets; tests
// and fuzzers use a recording fake.
#pragma once

#include <QString>
#include <cstdint>

namespace common {

// Grouped as the window groups its controls.
// clang-format off
enum class Ctl {
  BtnTrans, BtnOnLine, BtnExit, BtnSave,
  PageControl1, TabSheet1, TabSheet2,
  StrGrid1, PBar1, RdBtnOpen, RdBtnClose, RichEdit1,
  GroupBox1, LabelA, LabelB, LabelC,
  GroupBox2,
  LabelP1, LabelP2, LabelP3, LabelP4, LabelP5, LabelP6, LabelP7,
  LabelD2, LabelD3, LabelD4, LabelD5, LabelD6, LabelD7,
  EditD1, EditD2, EditD3, EditD4, EditD5, EditD6, EditD7,
  GroupBox3, LabelCO2A, LabelRHA, ppm1, Label2, EditCO2A, EditRHA,
  GroupBox4, LabelCO2B, LabelRHB, Label5, Label6, EditCO2B, EditRHB,
  GroupBox5, LabelPn, LabelTr, LabelGs, LabelCi, Label4, Label10, LabelGsD, LabelCiD,
  EditPn, EditTr, EditGs, EditCi,
  Count
};
// clang-format on

const char* ctlName(Ctl c);

// Label background colours of the stage column.
inline constexpr uint32_t clLime = 0x00FF00;
inline constexpr uint32_t clGray = 0x808080;

class WindowPort {
 public:
  virtual ~WindowPort() = default;

  virtual void setEnabled(Ctl c, bool on) = 0;
  virtual void setVisible(Ctl c, bool on) = 0;
  // Caption of a button, label, group box or tab; text of an edit box.
  virtual void setText(Ctl c, const QString& text) = 0;
  virtual void setHint(Ctl c, const QString& hint) = 0;
  // Background colour as 0xRRGGBB.
  virtual void setColor(Ctl c, uint32_t rgb) = 0;
  // Makes TabSheet1 or TabSheet2 the active page of PageControl1.
  virtual void setActivePage(Ctl page) = 0;
  // Radio buttons. Checking an unchecked button runs its click handler.
  virtual void setChecked(Ctl c, bool on) = 0;
  virtual bool isChecked(Ctl c) const = 0;

  // RichEdit1, the message panel.
  virtual void replaceMessage(const QString& text) = 0;
  virtual void appendMessage(const QString& line) = 0;

  // PBar1.
  virtual void setProgressRange(int minimum, int maximum) = 0;
  virtual void setProgress(int64_t position) = 0;
  virtual int progressMaximum() const = 0;

  // Timer1.
  virtual void setTimerInterval(int ms) = 0;
  virtual void setTimerEnabled(bool on) = 0;
};

}  // namespace common
