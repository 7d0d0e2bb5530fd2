/*
 * Repaints the scroll bar's thumb over what the base style draws. The base first draws the bar
 * with the thumb taken out of the option, then a rounded thumb is painted where the style's own
 * geometry puts it.
 */
#include "app/scroll_bar_style.h"

#include <QApplication>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionSlider>

namespace app {

void ScrollBarStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                        const QWidget* widget) const {
  const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
  // Other controls, and a bar drawn without its thumb, go to the base style unchanged.
  if (control != CC_ScrollBar || !bar || !(bar->subControls & SC_ScrollBarSlider)) {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    return;
  }
  // Groove and arrows as Fusion draws them, then the thumb over the groove.
  QStyleOptionSlider rest(*bar);
  rest.subControls &= ~SC_ScrollBarSlider;
  QProxyStyle::drawComplexControl(control, &rest, painter, widget);
  if (bar->maximum <= bar->minimum) return;  // nothing to scroll: the groove alone

  const bool onThumb = bar->activeSubControls & SC_ScrollBarSlider;
  const bool pressed = onThumb && (bar->state & State_Sunken);
  const bool hovered = onThumb && (bar->state & State_MouseOver);
  const QPalette::ColorGroup group = bar->state & State_Enabled ? QPalette::Active : QPalette::Disabled;
  const QColor button = bar->palette.color(group, QPalette::Button);
  // darker() takes percent: 130 divides the brightness by 1.3, so 200 becomes about 154.
  const QColor fill = button.darker(pressed ? 165 : hovered ? 145 : 130);
  // The half pixel centres the 1 pixel outline on whole pixels, which keeps it sharp under
  // antialiasing.
  const QRectF thumb = QRectF(subControlRect(control, bar, SC_ScrollBarSlider, widget)).adjusted(1.5, 1.5, -1.5, -1.5);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(QPen(fill.darker(125), 1));
  painter->setBrush(fill);
  painter->drawRoundedRect(thumb, 2, 2);
  painter->restore();
}

void useReadableScrollBars(QApplication& app) {
  if (app.style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0) return;
  // The proxy gets a Fusion of its own, since setStyle may delete the style it replaces.
  QApplication::setStyle(new ScrollBarStyle(QStyleFactory::create(QStringLiteral("fusion"))));
}

}  // namespace app
