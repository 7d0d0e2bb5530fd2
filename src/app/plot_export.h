// A plot as a figure file: PNG at 300 dpi, SVG and PDF as vectors, rendered
// in memory and written through the program's one atomic save.
#pragma once

#include "common/failure.h"
#include "download/csv_export.h"

#include <QByteArray>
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

// The format a file name asks for by its ending (.png, .svg, .pdf).
std::optional<FigureFormat> figureFormatOf(const QString& path);

// The figure's bytes; empty if rendering failed.
QByteArray renderFigure(QCustomPlot& plot, FigureFormat format);

common::Failure saveFigure(QCustomPlot& plot, FigureFormat format, const QString& path);

}  // namespace app
