// Scroll bars of the window's lists and tables: the thumb stands where the
// view is, at the start, in the middle and at the end, in either direction.
#include "app/Unit1.h"
#include "app/live_chart_window.h"
#include "app/scroll_bar_style.h"
#include "sim/sample_memory.h"
#include "sim/sim_platform.h"

#include <QApplication>
#include <QListWidget>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTableView>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// The option QScrollBar gives its style, from what the bar shows.
QStyleOptionSlider optionOf(const QScrollBar* bar) {
  QStyleOptionSlider opt;
  opt.initFrom(bar);
  opt.subControls = QStyle::SC_None;
  opt.activeSubControls = QStyle::SC_None;
  opt.orientation = bar->orientation();
  opt.minimum = bar->minimum();
  opt.maximum = bar->maximum();
  opt.sliderPosition = bar->sliderPosition();
  opt.sliderValue = bar->value();
  opt.singleStep = bar->singleStep();
  opt.pageStep = bar->pageStep();
  opt.upsideDown = bar->invertedAppearance();
  if (bar->orientation() == Qt::Horizontal) opt.state |= QStyle::State_Horizontal;
  return opt;
}

// The thumb's place along its groove as the style lays it out, and as it is
// drawn: the longest run of dark pixels along the bar's middle, where a user
// looks for it. Both as the centre's share of the groove, 0 at the start.
struct Thumb {
  double laidOut = -1, drawn = -1;
  double length = 0;  // the thumb's share of the groove
};

Thumb thumbOf(QScrollBar* bar) {
  const QStyleOptionSlider opt = optionOf(bar);
  const QStyle* s = bar->style();
  const QRect groove = s->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarGroove, bar);
  const QRect slider = s->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, bar);
  const bool h = bar->orientation() == Qt::Horizontal;
  const int from = h ? groove.left() : groove.top(), length = h ? groove.width() : groove.height();
  Thumb t;
  t.laidOut = ((h ? slider.center().x() : slider.center().y()) - from) / double(length);
  t.length = (h ? slider.width() : slider.height()) / double(length);

  const QImage image = bar->grab().toImage();
  std::vector<int> grey;
  for (int i = 0; i < length; ++i) {
    const QPoint at = h ? QPoint(from + i, groove.center().y()) : QPoint(groove.center().x(), from + i);
    grey.push_back(qGray(image.pixel(at)));
  }
  const auto [lo, hi] = std::minmax_element(grey.begin(), grey.end());
  const int threshold = (*lo + *hi) / 2;
  int bestStart = 0, bestLength = 0;
  for (int i = 0; i < length;) {
    int j = i;
    while (j < length && grey[size_t(j)] < threshold) ++j;
    if (j - i > bestLength) bestStart = i, bestLength = j - i;
    i = j + 1;
  }
  t.drawn = (bestStart + bestLength / 2.0) / length;
  return t;
}

void expectFollows(QScrollBar* bar) {
  ASSERT_GT(bar->maximum(), bar->minimum());
  const int mid = (bar->minimum() + bar->maximum()) / 2;
  for (const int v : {bar->minimum(), mid, bar->maximum()}) {
    bar->setValue(v);
    SCOPED_TRACE(v);
    const Thumb t = thumbOf(bar);
    // The view's place in its range is the thumb's place in the room it has.
    const double share = double(v - bar->minimum()) / (bar->maximum() - bar->minimum());
    EXPECT_NEAR(t.laidOut, t.length / 2 + share * (1 - t.length), 0.05);
    EXPECT_NEAR(t.drawn, t.laidOut, 0.05) << "the thumb drawn where it is laid out";
  }
}

TEST(ScrollBars, TheThumbStandsWhereTheViewIs) {
  // The program's style, as its application object sets it up.
  app::useReadableScrollBars(*qApp);
  sim::SimPlatform platform;
  TForm1 form(platform);
  const QByteArray image = sim::sampleMemory();
  form.show();
  form.table().fill(reinterpret_cast<const uint8_t*>(image.constData()), size_t(image.size()),
                    download::PathMode::OpenPath);
  form.resize(800, 400);
  QCoreApplication::processEvents();
  SCOPED_TRACE(qPrintable(QApplication::style()->name()));
  {
    SCOPED_TRACE("StrGrid1 v");
    expectFollows(form.StrGrid1->verticalScrollBar());
  }
  {
    SCOPED_TRACE("StrGrid1 h");
    expectFollows(form.StrGrid1->horizontalScrollBar());
  }
  app::LiveChartWindow charts(form.session());
  charts.resize(600, 300);
  charts.show();
  QCoreApplication::processEvents();
  for (QListWidget* list : charts.findChildren<QListWidget*>()) {
    SCOPED_TRACE(qPrintable(list->accessibleName()));
    expectFollows(list->verticalScrollBar());
  }
}

}  // namespace
