/*
 * Draws a plot into PNG, SVG or PDF bytes at a size given in inches, and saves such bytes to a
 * file. The plot is laid out in whole pixels at the screen's logical dpi and then scaled onto the
 * device, so its proportions hold in each format. Rendering changes the live plot for a while, its
 * size and, with options, its fonts; each renderFigure therefore ends with a replot for the
 * window. Empty bytes mean that rendering failed, and saving turns them into a failure.
 */
#include "app/plot_export.h"
#include "common/output_file.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#ifndef PHYLOMET_NO_SVG
#include <QSvgGenerator>
#endif
#include <cmath>
#include <functional>
#include <vector>
#include "app/qcustomplot_include.h"

namespace app {

namespace {

// Turns the default figure's size in dots into inches: 960 dots would be 10 inches.
constexpr int kScreenDpi = 96;

// The plot lays itself out in the screen's logical dots per inch, which its
// font metrics use too: a figure drawn at that scale holds its texts at their
// point sizes on paper.
int layoutDpi() { return QImage(1, 1, QImage::Format_ARGB32).logicalDpiY(); }

// Every text of the plot at one point size while the figure is drawn; the
// plot's own fonts back when it is done.
class FigureFonts {
 public:
  // Keeps pointers to the plot's axes, legend, legend items and text elements, so none of them may
  // be removed while this object lives.
  FigureFonts(QCustomPlot& plot, double pt) {
    for (QCPAxisRect* rect : plot.axisRects()) {
      for (QCPAxis* a : rect->axes()) {
        swap(a->labelFont(), pt, [a](const QFont& f) { a->setLabelFont(f); });
        swap(a->tickLabelFont(), pt, [a](const QFont& f) { a->setTickLabelFont(f); });
        swap(a->selectedLabelFont(), pt, [a](const QFont& f) { a->setSelectedLabelFont(f); });
        swap(a->selectedTickLabelFont(), pt, [a](const QFont& f) { a->setSelectedTickLabelFont(f); });
      }
    }
    if (QCPLegend* legend = plot.legend) {
      swap(legend->font(), pt, [legend](const QFont& f) { legend->setFont(f); });
      swap(legend->selectedFont(), pt, [legend](const QFont& f) { legend->setSelectedFont(f); });
      for (int i = 0; i < legend->itemCount(); ++i) {
        QCPAbstractLegendItem* item = legend->item(i);
        swap(item->font(), pt, [item](const QFont& f) { item->setFont(f); });
        swap(item->selectedFont(), pt, [item](const QFont& f) { item->setSelectedFont(f); });
      }
    }
    for (QCPLayoutElement* e : plot.plotLayout()->elements(true)) {
      // The layout may list empty cells as null; qobject_cast gives null for those as well.
      if (auto* text = qobject_cast<QCPTextElement*>(e)) {
        swap(text->font(), pt, [text](const QFont& f) { text->setFont(f); });
        swap(text->selectedFont(), pt, [text](const QFont& f) { text->setSelectedFont(f); });
      }
    }
  }
  ~FigureFonts() {
    // Backwards on purpose: QCPLegend::setFont also sets the font of each item, and the items'
    // fonts were noted after the legend's had changed. Restoring the legend last gives the items
    // its own font back; going forwards would leave them at the figure's size.
    for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) it->set(it->font);
  }
  // A copy would put the fonts back a second time.
  FigureFonts(const FigureFonts&) = delete;
  FigureFonts& operator=(const FigureFonts&) = delete;

 private:
  struct Kept {
    QFont font;
    std::function<void(const QFont&)> set;
  };
  // Only the point size changes; family, weight and slant stay as they were.
  void swap(const QFont& font, double pt, std::function<void(const QFont&)> set) {
    QFont figure = font;
    figure.setPointSizeF(pt);
    set(figure);
    kept_.push_back({font, std::move(set)});
  }
  std::vector<Kept> kept_;
};

// The figure's geometry: laid out at the layout's dpi in whole pixels, drawn
// stretched onto the device's exact size.
struct Layout {
  QSize logical;
  double dpi;
};
// At 96 dpi, 3.5 x 2.5 inches gives 336 x 240. At least 1 each way, because paint() divides by
// these numbers.
Layout layoutOf(double widthInches, double heightInches) {
  const double dpi = layoutDpi();
  return {QSize(std::max(1, int(std::lround(widthInches * dpi))), std::max(1, int(std::lround(heightInches * dpi)))),
          dpi};
}

// setMode adds a flag and leaves the others, so pmNoCaching joins the mode chosen before it. False
// when the painter cannot start or finish on the device.
bool paint(QCustomPlot& plot, QPaintDevice& device, const Layout& layout, const QSizeF& deviceSize, bool vectors) {
  QCPPainter painter;
  if (!painter.begin(&device)) return false;
  if (vectors) painter.setMode(QCPPainter::pmVectorized);
  else painter.setMode(QCPPainter::pmNonCosmetic);  // hairlines scale with the dpi
  painter.setMode(QCPPainter::pmNoCaching);
  // Must come before the plot is drawn. A PNG 3.5 inches wide at 300 dpi has 1050 pixels; over a
  // layout of 336 the scale is 3.125.
  painter.scale(deviceSize.width() / layout.logical.width(), deviceSize.height() / layout.logical.height());
  plot.toPainter(&painter, layout.logical.width(), layout.logical.height());
  return painter.end();
}

QByteArray render(QCustomPlot& plot, FigureFormat format, double widthInches, double heightInches, int dpi) {
  const Layout layout = layoutOf(widthInches, heightInches);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  bool ok = false;
  switch (format) {
    case FigureFormat::Png: {
      const QSize pixels(int(std::lround(widthInches * dpi)), int(std::lround(heightInches * dpi)));
      // Tested before the image is allocated. The product is taken in 64 bits: 50000 x 50000 would
      // overflow an int.
      if (pixels.isEmpty() || qint64(pixels.width()) * pixels.height() > kMaxFigurePixels) break;
      QImage image(pixels, QImage::Format_RGB32);
      if (image.isNull()) break;
      // A new QImage holds undefined pixels, so the background is laid first.
      image.fill(Qt::white);
      if (!paint(plot, image, layout, QSizeF(pixels), false)) break;
      // The dpi in the file (pHYs), so that a layout program places it at its size.
      const int dotsPerMeter = int(std::lround(dpi / 0.0254));
      // PNG counts in dots per metre: 300 dpi is 300 / 0.0254, rounded to 11811.
      image.setDotsPerMeterX(dotsPerMeter);
      image.setDotsPerMeterY(dotsPerMeter);
      ok = image.save(&buffer, "PNG");
      break;
    }
    // Built without SVG support, this case leaves ok false and the result empty.
    case FigureFormat::Svg: {
#ifndef PHYLOMET_NO_SVG
      QSvgGenerator svg;
      svg.setOutputDevice(&buffer);
      svg.setSize(layout.logical);
      svg.setViewBox(QRect(QPoint(), layout.logical));
      svg.setResolution(int(layout.dpi));
      svg.setTitle(QStringLiteral("Phylomet"));
      ok = paint(plot, svg, layout, QSizeF(layout.logical), true);
#endif
      break;
    }
    case FigureFormat::Pdf: {
      QPdfWriter pdf(&buffer);
      pdf.setCreator(QStringLiteral("Phylomet"));
      pdf.setResolution(int(layout.dpi));
      const QSizeF inches(widthInches, heightInches);
      // ExactMatch keeps Qt from swapping a nearly equal standard page size for the one asked for.
      pdf.setPageLayout(QPageLayout(QPageSize(inches, QPageSize::Inch, QString(), QPageSize::ExactMatch),
                                    QPageLayout::Portrait, QMarginsF()));
      // The exact size, not the rounded one: 3.55 inches at 96 dpi is 340.8 dots against a layout
      // of 341, so the drawing shrinks slightly to fit the page.
      ok = paint(plot, pdf, layout, inches * layout.dpi, true);
      break;
    }
  }
  // Whatever a failed drawing left in the buffer is dropped.
  return ok ? bytes : QByteArray();
}

// A failed rendering returns before saveFile is called, so a file already at path is not touched.
common::Failure save(const QByteArray& bytes, const QString& path) {
  if (bytes.isEmpty()) return {common::Fault::Render, 0, QFile::encodeName(path)};
  return common::saveFile(QFile::encodeName(path), [&bytes](const std::function<bool(const char*, qsizetype)>& sink) {
    return sink(bytes.constData(), bytes.size());
  });
}

}  // namespace

// Rounds just as render() does for a PNG, so the size told is the size written; the pixel limit is
// not applied here.
QSize figurePixels(const FigureOptions& o) {
  return QSize(int(std::lround(o.widthInches() * o.dpi)), int(std::lround(o.heightInches() * o.dpi)));
}

// Goes by the ending alone, in any case: "Fit.PNG" is a PNG. Without SVG support ".svg" gives no
// format.
std::optional<FigureFormat> figureFormatOf(const QString& path) {
  if (path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) return FigureFormat::Png;
  if (kSvgFigures && path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) return FigureFormat::Svg;
  if (path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) return FigureFormat::Pdf;
  return std::nullopt;
}

QByteArray renderFigure(QCustomPlot& plot, FigureFormat format) {
  QByteArray bytes =
      render(plot, format, double(kFigureWidth) / kScreenDpi, double(kFigureHeight) / kScreenDpi, kPngDpi);
  // The plot drew itself at the figure's size; back to the window's.
  plot.replot();
  return bytes;
}

QByteArray renderFigure(QCustomPlot& plot, FigureFormat format, const FigureOptions& options) {
  QByteArray bytes;
  // Infinity would pass the tests against 0, hence isfinite.
  const bool sane = std::isfinite(options.width) && std::isfinite(options.height) && options.width > 0 &&
                    options.height > 0 && options.dpi > 0 && std::isfinite(options.fontPt) && options.fontPt > 0;
  if (sane) {
    // Lives only in this block, so the plot has its own fonts back before the replot below.
    const FigureFonts fonts(plot, options.fontPt);
    bytes = render(plot, format, options.widthInches(), options.heightInches(), options.dpi);
  }
  plot.replot();
  return bytes;
}

common::Failure saveFigure(QCustomPlot& plot, FigureFormat format, const QString& path) {
  return save(renderFigure(plot, format), path);
}

// Options that cannot be used come back as Fault::Render, since renderFigure then gives no bytes.
common::Failure saveFigure(QCustomPlot& plot, FigureFormat format, const QString& path, const FigureOptions& options) {
  return save(renderFigure(plot, format, options), path);
}

}  // namespace app
