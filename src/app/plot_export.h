// A plot as a figure file: PNG at a chosen dpi, SVG and PDF as vectors, at a
// chosen physical size and font size, rendered in memory and written through
// the program's one atomic save.
#pragma once

#include "common/failure.h"
#include "download/csv_export.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <optional>

class QCustomPlot;

namespace app {

enum class FigureFormat { Png, Svg, Pdf };
// Whether SVG figures can be made (the Windows build may go without Qt Svg).
#ifdef PHYLOMET_NO_SVG
inline constexpr bool kSvgFigures = false;
#else
inline constexpr bool kSvgFigures = true;
#endif

// The figure's size in screen pixels at 96 dpi (6.67 x 5 in); the PNG has
// 300 dpi over the same inches: 2000 x 1500 pixels.
inline constexpr int kFigureWidth = 640;
inline constexpr int kFigureHeight = 480;
inline constexpr int kPngDpi = 300;

// A figure for a paper: its size on the page, the PNG's resolution and the
// size of every text on it (tick labels, axis labels, legend).
struct FigureOptions {
  double width = 160;  // millimetres, or inches when inches is set
  double height = 120;
  bool inches = false;
  int dpi = 300;
  double fontPt = 9;
  double widthInches() const { return inches ? width : width / 25.4; }
  double heightInches() const { return inches ? height : height / 25.4; }
  bool operator==(const FigureOptions&) const = default;
};
// The PNG's pixels: the inches times the dpi, rounded.
QSize figurePixels(const FigureOptions& options);
// Beyond this many pixels a PNG is not made (about 400 MB to draw it in).
inline constexpr qint64 kMaxFigurePixels = 100'000'000;

// The format a file name asks for by its ending (.png, .svg, .pdf).
std::optional<FigureFormat> figureFormatOf(const QString& path);

// The figure's bytes; empty if rendering failed. Without options: 640 x 480
// screen pixels with the plot's own fonts, the PNG at 300 dpi.
QByteArray renderFigure(QCustomPlot& plot, FigureFormat format);
// At the options' size: the PNG with its dpi written in the file, the PDF's
// page and the SVG's size the figure's; the texts at options.fontPt, the
// plot's own fonts back afterwards.
QByteArray renderFigure(QCustomPlot& plot, FigureFormat format, const FigureOptions& options);

common::Failure saveFigure(QCustomPlot& plot, FigureFormat format, const QString& path);
common::Failure saveFigure(QCustomPlot& plot, FigureFormat format, const QString& path, const FigureOptions& options);

}  // namespace app
