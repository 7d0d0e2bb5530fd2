/*
 * Gives the name of a window control as text, looked up by its enum value.
 */
#include "common/window_port.h"

namespace common {

const char* ctlName(Ctl c) {
  // The enum's value is the index, so the names must keep the order of Ctl: a control inserted
  // there needs its name at the same place here.
  static const char* const kNames[] = {
      "BtnTrans",  "BtnOnLine", "BtnExit",    "BtnSave",   "PageControl1", "TabSheet1", "TabSheet2", "StrGrid1",
      "PBar1",     "RdBtnOpen", "RdBtnClose", "RichEdit1", "GroupBox1",    "LabelA",    "LabelB",    "LabelC",
      "GroupBox2", "LabelP1",   "LabelP2",    "LabelP3",   "LabelP4",      "LabelP5",   "LabelP6",   "LabelP7",
      "LabelD2",   "LabelD3",   "LabelD4",    "LabelD5",   "LabelD6",      "LabelD7",   "EditD1",    "EditD2",
      "EditD3",    "EditD4",    "EditD5",     "EditD6",    "EditD7",       "GroupBox3", "LabelCO2A", "LabelRHA",
      "ppm1",      "Label2",    "EditCO2A",   "EditRHA",   "GroupBox4",    "LabelCO2B", "LabelRHB",  "Label5",
      "Label6",    "EditCO2B",  "EditRHB",    "GroupBox5", "LabelPn",      "LabelTr",   "LabelGs",   "LabelCi",
      "Label4",    "Label10",   "LabelGsD",   "LabelCiD",  "EditPn",       "EditTr",    "EditGs",    "EditCi",
  };
  const auto i = static_cast<int>(c);
  // Ctl::Count itself and numbers cast from outside the enum would read past the table.
  if (i < 0 || i >= static_cast<int>(Ctl::Count)) return "?";
  return kNames[i];
}

}  // namespace common
