// Figures for papers: the PNG's pixels and dpi from a size in millimetres or
// inches, the PDF's page, the texts at the chosen point size and the plot's
// own fonts back afterwards, and the dialog that remembers the last values.
#include "app/figure_options_dialog.h"
#include "app/plot_export.h"
#include "app/qcustomplot_include.h"

#include <QBuffer>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QRegularExpression>
#include <QSpinBox>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using app::FigureFormat;
using app::FigureOptions;

struct FigureTest : ::testing::Test {
  QCustomPlot plot;
  void SetUp() override {
    plot.resize(500, 350);
    QCPGraph* g = plot.addGraph();
    g->setName(QStringLiteral("LEAF"));
    g->setData({0, 500, 1000, 2000}, {-1, 8, 14, 17});
    plot.xAxis->setLabel(QStringLiteral("PAR (umol/m2/s)"));
    plot.yAxis->setLabel(QStringLiteral("Pn (umol/m2/s)"));
    plot.legend->setVisible(true);
    plot.rescaleAxes();
    plot.replot();
  }
};

TEST_F(FigureTest, APngHasTheSizeTimesTheDpiInPixelsAndItsDpiWritten) {
  const struct Case {
    FigureOptions options;
    QSize pixels;
  } cases[] = {
      {{160, 120, false, 300, 9}, {1890, 1417}},  // 6.299 x 4.724 in
      {{3.5, 2.5, true, 600, 8}, {2100, 1500}},
      {{85, 60, false, 1200, 7}, {4016, 2835}},  // one column of a journal
      {{7, 5, true, 72, 12}, {504, 360}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pixels.width());
    EXPECT_EQ(app::figurePixels(c.options), c.pixels);
    QByteArray bytes = app::renderFigure(plot, FigureFormat::Png, c.options);
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "png");
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), c.pixels);
    const int dotsPerMeter = int(std::lround(c.options.dpi / 0.0254));
    EXPECT_EQ(image.dotsPerMeterX(), dotsPerMeter);
    EXPECT_EQ(image.dotsPerMeterY(), dotsPerMeter);
    if (qEnvironmentVariableIsSet("PHYLOMET_FIGURE_DIR"))
      image.save(qEnvironmentVariable("PHYLOMET_FIGURE_DIR") + QStringLiteral("/figure-%1.png").arg(c.pixels.width()));
    // The line and the texts: dark pixels on the white page.
    int dark = 0;
    for (int y = 0; y < image.height(); y += 3)
      for (int x = 0; x < image.width(); x += 3) dark += qGray(image.pixel(x, y)) < 128;
    EXPECT_GT(dark, 100) << "something is drawn";
  }
  // Pixels beyond any printer: no figure, and no crash.
  EXPECT_TRUE(app::renderFigure(plot, FigureFormat::Png, {600, 600, false, 1200, 9}).isEmpty());
  EXPECT_TRUE(app::renderFigure(plot, FigureFormat::Png, {-5, 100, false, 300, 9}).isEmpty());
}

// The page of the PDF in points (1/72 in), as its MediaBox says.
QSizeF mediaBox(const QByteArray& pdf) {
  const QRegularExpression box(QStringLiteral(R"(/MediaBox\s*\[\s*0\s+0\s+([\d.]+)\s+([\d.]+)\s*\])"));
  const QRegularExpressionMatch m = box.match(QString::fromLatin1(pdf));
  return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

TEST_F(FigureTest, APdfPageHasTheFiguresSize) {
  for (const FigureOptions& o : {FigureOptions{160, 120, false, 300, 9}, FigureOptions{3.5, 2.5, true, 600, 8},
                                 FigureOptions{85, 200, false, 300, 10}}) {
    SCOPED_TRACE(o.width);
    const QSizeF page = mediaBox(app::renderFigure(plot, FigureFormat::Pdf, o));
    EXPECT_NEAR(page.width(), o.widthInches() * 72, 1.0);
    EXPECT_NEAR(page.height(), o.heightInches() * 72, 1.0);
  }
  EXPECT_NEAR(mediaBox(app::renderFigure(plot, FigureFormat::Pdf)).width(), 480, 1.0) << "without options: as before";
}

// The SVG says its texts' sizes; the plot keeps its own fonts on screen.
TEST_F(FigureTest, TextsTakeThePointSizeForTheFigureOnly) {
  QFont big = plot.xAxis->tickLabelFont();
  big.setPointSize(15);
  plot.legend->setFont(big);
  const QFont ticks = plot.xAxis->tickLabelFont(), labels = plot.yAxis->labelFont(),
              legend = plot.legend->item(0)->font();
  for (const double pt : {7.0, 11.0}) {
    SCOPED_TRACE(pt);
    const QByteArray svg = app::renderFigure(plot, FigureFormat::Svg, {160, 120, false, 300, pt});
    ASSERT_FALSE(svg.isEmpty());
    if (qEnvironmentVariableIsSet("PHYLOMET_FIGURE_DIR")) {
      QFile f(qEnvironmentVariable("PHYLOMET_FIGURE_DIR") + QStringLiteral("/figure-%1.svg").arg(pt));
      if (f.open(QIODevice::WriteOnly)) f.write(svg);
    }
    // Every text of the figure at that size, as the generator writes it: in
    // pixels of its resolution, the screen's (tick labels come out a few
    // hundredths of a pixel apart).
    const double expected = pt * QImage(1, 1, QImage::Format_ARGB32).logicalDpiY() / 72;
    const QRegularExpression text(QStringLiteral(R"re(<text [^>]*font-size="([\d.]+)"[^>]*>\s*([^<]*)</text>)re"));
    QStringList texts;
    for (auto it = text.globalMatch(QString::fromUtf8(svg)); it.hasNext();) {
      const QRegularExpressionMatch m = it.next();
      texts << m.captured(2);
      EXPECT_NEAR(m.captured(1).toDouble(), expected, 0.1) << m.captured(2).toStdString();
    }
    for (const char* t : {"PAR (umol/m2/s)", "Pn (umol/m2/s)", "LEAF", "1000"})
      EXPECT_TRUE(texts.contains(QString::fromUtf8(t))) << t;
    EXPECT_EQ(plot.xAxis->tickLabelFont(), ticks);
    EXPECT_EQ(plot.yAxis->labelFont(), labels);
    EXPECT_EQ(plot.legend->item(0)->font(), legend);
  }
}

// The dialog opens with the last accepted values, converts between
// millimetres and inches, and a cancel keeps nothing.
TEST(FigureOptionsDialog, RemembersTheLastAcceptedValuesForTheRun) {
  const FigureOptions defaults = app::lastFigureOptions();
  EXPECT_EQ(defaults, (FigureOptions{160, 120, false, 300, 9}));
  bool opened = false;
  auto chosen = app::askFigureOptions(nullptr, [&](app::FigureOptionsDialog& d) {
    opened = true;
    EXPECT_EQ(d.options(), defaults);
    EXPECT_EQ(d.pixelsLabel()->text(), QStringLiteral("PNG 图像: 1890 × 1417 像素"));
    d.unitList()->setCurrentIndex(1);  // inches
    EXPECT_NEAR(d.widthBox()->value(), 6.30, 1e-9);
    EXPECT_NEAR(d.heightBox()->value(), 4.72, 1e-9);
    d.widthBox()->setValue(3.5);
    d.heightBox()->setValue(2.5);
    d.dpiBox()->setValue(600);
    d.fontBox()->setValue(8.5);
    EXPECT_EQ(d.pixelsLabel()->text(), QStringLiteral("PNG 图像: 2100 × 1500 像素"));
    return true;
  });
  ASSERT_TRUE(opened);
  const FigureOptions inches{3.5, 2.5, true, 600, 8.5};
  ASSERT_TRUE(chosen);
  EXPECT_EQ(*chosen, inches);
  EXPECT_EQ(app::lastFigureOptions(), inches);

  chosen = app::askFigureOptions(nullptr, [&](app::FigureOptionsDialog& d) {
    EXPECT_EQ(d.options(), inches) << "the last values";
    EXPECT_EQ(d.unitList()->currentIndex(), 1);
    d.dpiBox()->setValue(150);
    return false;
  });
  EXPECT_FALSE(chosen);
  EXPECT_EQ(app::lastFigureOptions(), inches) << "a cancel keeps nothing";

  chosen = app::askFigureOptions(nullptr, [&](app::FigureOptionsDialog& d) {
    d.unitList()->setCurrentIndex(0);
    EXPECT_NEAR(d.widthBox()->value(), 88.9, 1e-9);
    return true;
  });
  EXPECT_EQ(app::lastFigureOptions(), (FigureOptions{88.9, 63.5, false, 600, 8.5}));
  app::keepFigureOptions(defaults);
}

}  // namespace
