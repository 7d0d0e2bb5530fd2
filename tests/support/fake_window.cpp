#include "support/fake_window.h"

namespace testing_support {

using common::Ctl;

FakeWindow::FakeWindow() {
  // The window's design-time state of what the logic changes.
  (*this)[Ctl::BtnTrans].text = QStringLiteral("数据传输");
  (*this)[Ctl::BtnOnLine].text = QStringLiteral("联机工作");
  (*this)[Ctl::BtnOnLine].hint = QStringLiteral("计算机实时显示测量过程");
  for (Ctl c : {Ctl::GroupBox2, Ctl::GroupBox3, Ctl::GroupBox4, Ctl::GroupBox5}) (*this)[c].visible = false;
  for (Ctl c : {Ctl::LabelA, Ctl::LabelB, Ctl::LabelC}) (*this)[c].color = common::clGray;
  (*this)[Ctl::LabelC].text = QStringLiteral("光合测量");
  (*this)[Ctl::GroupBox3].text = QStringLiteral("参考值");
  (*this)[Ctl::GroupBox4].text = QStringLiteral("测量值");
}

void FakeWindow::setChecked(Ctl c, bool on) {
  Control& ctl = (*this)[c];
  const bool was = ctl.checked;
  ctl.checked = on;
  if (on && (c == Ctl::RdBtnOpen || c == Ctl::RdBtnClose)) {
    (*this)[c == Ctl::RdBtnOpen ? Ctl::RdBtnClose : Ctl::RdBtnOpen].checked = false;
    // Like a radio button: becoming checked runs its click handler, which refills.
    if (!was) fillTable(c == Ctl::RdBtnOpen ? download::PathMode::OpenPath : download::PathMode::ClosedPath);
  }
}

}  // namespace testing_support
