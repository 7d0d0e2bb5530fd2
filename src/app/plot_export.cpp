#include "app/plot_export.h"
#include "common/output_file.h"

#include <QCoreApplication>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#ifndef PHYLOMET_NO_SVG
#include <QSvgGenerator>
#endif
#include "app/qcustomplot_include.h"

namespace app {

namespace {

constexpr int kScreenDpi = 96;

// Draws the plot at the figure's size on a vector device (SVG, PDF).
bool paintVectors(QCustomPlot& plot, QPaintDevice& device) {
  QCPPainter painter;
  if (!painter.begin(&device)) return false;
  painter.setMode(QCPPainter::pmVectorized);
  painter.setMode(QCPPainter::pmNoCaching);
  plot.toPainter(&painter, kFigureWidth, kFigureHeight);
  return painter.end();
}

}  // namespace

std::optional<FigureFormat> figureFormatOf(const QString& path) {
  if (path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) return FigureFormat::Png;
  if (kSvgFigures && path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) return FigureFormat::Svg;
  if (path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) return FigureFormat::Pdf;
  return std::nullopt;
}

QByteArray renderFigure(QCustomPlot& plot, FigureFormat format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  bool ok = false;
  switch (format) {
    case FigureFormat::Png: {
      const double scale = double(kPngDpi) / kScreenDpi;
      QImage image = plot.toPixmap(kFigureWidth, kFigureHeight, scale).toImage();
      const int dotsPerMeter = qRound(kPngDpi / 0.0254);
      image.setDotsPerMeterX(dotsPerMeter);
      image.setDotsPerMeterY(dotsPerMeter);
      ok = !image.isNull() && image.save(&buffer, "PNG");
      break;
    }
    case FigureFormat::Svg: {
#ifndef PHYLOMET_NO_SVG
      QSvgGenerator svg;
      svg.setOutputDevice(&buffer);
      svg.setSize(QSize(kFigureWidth, kFigureHeight));
      svg.setViewBox(QRect(0, 0, kFigureWidth, kFigureHeight));
      svg.setResolution(kScreenDpi);
      svg.setTitle(QStringLiteral("Phylomet"));
      ok = paintVectors(plot, svg);
#endif
      break;
    }
    case FigureFormat::Pdf: {
      QPdfWriter pdf(&buffer);
      pdf.setCreator(QStringLiteral("Phylomet"));
      pdf.setResolution(kScreenDpi);
      const QSizeF points(kFigureWidth * 72.0 / kScreenDpi, kFigureHeight * 72.0 / kScreenDpi);
      pdf.setPageLayout(QPageLayout(QPageSize(points, QPageSize::Point, QString(), QPageSize::ExactMatch),
                                    QPageLayout::Portrait, QMarginsF()));
      ok = paintVectors(plot, pdf);
      break;
    }
  }
  // The plot drew itself at the figure's size; back to the window's.
  plot.replot();
  return ok ? bytes : QByteArray();
}

common::Failure saveFigure(QCustomPlot& plot, FigureFormat format, const QString& path) {
  const QByteArray bytes = renderFigure(plot, format);
  if (bytes.isEmpty()) return {common::Fault::Render, 0, QFile::encodeName(path)};
  return common::saveFile(QFile::encodeName(path), [&bytes](const std::function<bool(const char*, qsizetype)>& sink) {
    return sink(bytes.constData(), bytes.size());
  });
}

}  // namespace app
