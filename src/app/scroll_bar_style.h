// Scroll bars whose thumb reads as the thumb. Fusion (Qt's style where the
// desktop names none) fills the thumb lighter than its groove; on a light
// palette the long grey groove then reads as the thumb, at the other end of
// the view, and seems to jump when the view scrolls.
#pragma once

#include <QProxyStyle>

class QApplication;

namespace app {

// Fusion with the thumb drawn darker than its groove, as desktops draw it.
class ScrollBarStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget = nullptr) const override;
};

// Puts ScrollBarStyle over the application's style when that is Fusion; any
// other style (the desktop's, or one given with -style) stays as it is.
void useReadableScrollBars(QApplication& app);

}  // namespace app
