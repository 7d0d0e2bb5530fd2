// The colours of the curves, shared by every plot that tells curves apart:
// the light-response plot, its curve list and the free plot.
#pragma once

#include <QColor>
#include <array>
#include <cstddef>

namespace app {

// Colours that stay apart from each other in print and for most colour-blind readers.
inline constexpr std::array<QRgb, 8> kCurveRgb = {0x1f77b4, 0xd62728, 0x2ca02c, 0xff7f0e,
                                                  0x9467bd, 0x8c564b, 0xe377c2, 0x17becf};
inline constexpr size_t kCurveColourCount = kCurveRgb.size();

// Curve i's colour; the table repeats.
inline QColor curveColour(size_t i) { return QColor::fromRgb(kCurveRgb[i % kCurveColourCount]); }

// Records that belong to no curve.
inline QColor noCurveColour() { return QColor(150, 150, 150); }

}  // namespace app
