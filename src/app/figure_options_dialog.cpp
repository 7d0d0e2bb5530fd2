/*
 * Asks for a figure's size, resolution and type size, and shows the resulting PNG pixels while the
 * values change. The options last accepted live in one object for the whole process and are the
 * next dialog's starting values; a keeper, if set, is told of them too. askFigureFile asks for the
 * path first and the options second, and cancelling either gives nothing. Size limits are held in
 * millimetres and converted when the dialog works in inches.
 */
#include "app/figure_options_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

namespace app {

namespace {

constexpr double kMmPerInch = 25.4;
// What a journal takes: from a column's sliver to a poster, 72 to 1200 dpi.
constexpr double kMinMm = 20, kMaxMm = 600;
constexpr int kMinDpi = 72, kMaxDpi = 1200;
constexpr double kMinPt = 4, kMaxPt = 36;

// The figure options of this run of the program.
struct FigureMemory {
  FigureOptions last;
  std::function<void(const FigureOptions&)> keeper;
};
// Made on first use, so it is ready whichever of the functions below is called first.
FigureMemory& memory() {
  static FigureMemory m;
  return m;
}

}  // namespace

FigureOptions lastFigureOptions() { return memory().last; }
// Does not call the keeper, so values read from the settings can be put in without being reported
// as a new choice.
void keepFigureOptions(const FigureOptions& options) { memory().last = options; }
void setFigureOptionsKeeper(std::function<void(const FigureOptions&)> keeper) { memory().keeper = std::move(keeper); }

bool figureOptionsInRange(const FigureOptions& o) {
  // In inches the bounds are 20 / 25.4 = 0.787 and 600 / 25.4 = 23.622, which the boxes' two
  // decimals turn into 0.79 and 23.62.
  const double lo = o.inches ? kMinMm / kMmPerInch : kMinMm, hi = o.inches ? kMaxMm / kMmPerInch : kMaxMm;
  // The boxes round to their decimals; a value a hair outside is theirs too.
  const double slack = 0.005;
  // Written as what must hold, so a NaN width, height or type size fails its comparisons and
  // counts as out of range.
  return o.width >= lo - slack && o.width <= hi + slack && o.height >= lo - slack && o.height <= hi + slack &&
         o.dpi >= kMinDpi && o.dpi <= kMaxDpi && o.fontPt >= kMinPt && o.fontPt <= kMaxPt;
}

FigureOptionsDialog::FigureOptionsDialog(const FigureOptions& options, QWidget* parent)
    : QDialog(parent),
      width_(new QDoubleSpinBox(this)),
      height_(new QDoubleSpinBox(this)),
      unit_(new QComboBox(this)),
      dpi_(new QSpinBox(this)),
      font_(new QDoubleSpinBox(this)),
      pixels_(new QLabel(this)) {
  setWindowTitle(tr("图形尺寸 - Phylomet"));
  setAccessibleName(tr("图形尺寸"));
  width_->setAccessibleName(tr("图形宽度"));
  height_->setAccessibleName(tr("图形高度"));
  unit_->setAccessibleName(tr("尺寸单位"));
  // The item data is the inches flag that unitChanged reads; setOptions relies on the order,
  // millimetres at 0 and inches at 1.
  unit_->addItem(tr("毫米 (mm)"), false);
  unit_->addItem(tr("英寸 (in)"), true);
  dpi_->setAccessibleName(tr("分辨率"));
  dpi_->setRange(kMinDpi, kMaxDpi);
  dpi_->setSingleStep(50);
  dpi_->setSuffix(QStringLiteral(" dpi"));
  dpi_->setToolTip(tr("PNG 图像每英寸的像素数; SVG 和 PDF 为矢量图, 不受影响"));
  font_->setAccessibleName(tr("字号"));
  font_->setRange(kMinPt, kMaxPt);
  font_->setDecimals(1);
  font_->setSingleStep(0.5);
  font_->setSuffix(QStringLiteral(" pt"));
  font_->setToolTip(tr("坐标轴刻度、坐标轴名称和图例的字号"));
  pixels_->setAccessibleName(tr("PNG 像素"));

  auto* form = new QFormLayout;
  auto* size = new QHBoxLayout;
  size->addWidget(width_, 1);
  size->addWidget(new QLabel(QStringLiteral("×"), this));
  size->addWidget(height_, 1);
  size->addWidget(unit_);
  auto* sizeLabel = new QLabel(tr("宽 × 高(&S):"), this);
  sizeLabel->setBuddy(width_);
  form->addRow(sizeLabel, size);
  auto* dpiLabel = new QLabel(tr("分辨率(&R):"), this);
  dpiLabel->setBuddy(dpi_);
  form->addRow(dpiLabel, dpi_);
  auto* fontLabel = new QLabel(tr("字号(&F):"), this);
  fontLabel->setBuddy(font_);
  form->addRow(fontLabel, font_);
  form->addRow(QString(), pixels_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);

  // Filled before the signals are connected, so the slots do not run on half-set values;
  // setOptions writes the first pixel text itself.
  setOptions(options);
  connect(unit_, &QComboBox::currentIndexChanged, this, &FigureOptionsDialog::unitChanged);
  for (QDoubleSpinBox* box : {width_, height_})
    connect(box, &QDoubleSpinBox::valueChanged, this, &FigureOptionsDialog::updatePixels);
  connect(dpi_, &QSpinBox::valueChanged, this, &FigureOptionsDialog::updatePixels);
}

FigureOptions FigureOptionsDialog::options() const {
  // The unit comes from inches_ and not from the list: while unitChanged runs, the list already
  // shows the new unit but the boxes still hold numbers in the old one.
  return {width_->value(), height_->value(), inches_, dpi_->value(), font_->value()};
}

void FigureOptionsDialog::setOptions(const FigureOptions& o) {
  const QSignalBlocker block(unit_);
  inches_ = o.inches;
  unit_->setCurrentIndex(o.inches ? 1 : 0);
  // Decimals and range must be set before the values, because a spin box rounds and clamps by the
  // settings it has at that moment: 85 mm put in under the inch range would end as 23.62.
  for (QDoubleSpinBox* box : {width_, height_}) {
    // Millimetres to a tenth; inches to a hundredth.
    box->setDecimals(o.inches ? 2 : 1);
    box->setRange(o.inches ? kMinMm / kMmPerInch : kMinMm, o.inches ? kMaxMm / kMmPerInch : kMaxMm);
    box->setSingleStep(o.inches ? 0.1 : 5);
    box->setSuffix(o.inches ? QStringLiteral(" in") : QStringLiteral(" mm"));
  }
  width_->setValue(o.width);
  height_->setValue(o.height);
  dpi_->setValue(o.dpi);
  font_->setValue(o.fontPt);
  // The boxes' signals may have written the label from a mix of old and new values; this last call
  // shows the finished set, also when no box changed.
  updatePixels();
}

// The same size in the other unit.
void FigureOptionsDialog::unitChanged() {
  // Read before anything is converted, so o holds the old unit and its numbers.
  FigureOptions o = options();
  const bool inches = unit_->currentData().toBool();
  if (inches == o.inches) return;
  // From millimetres, 85 becomes 85 / 25.4 = 3.346, which the box holds as 3.35 in.
  const double factor = inches ? 1 / kMmPerInch : kMmPerInch;
  o.width *= factor;
  o.height *= factor;
  o.inches = inches;
  setOptions(o);
}

void FigureOptionsDialog::updatePixels() {
  const QSize px = figurePixels(options());
  // Too many pixels change only the text: the size can still be accepted, as the limit concerns
  // the PNG and not the vector formats.
  const bool tooMany = qint64(px.width()) * px.height() > kMaxFigurePixels;
  pixels_->setText(tooMany ? tr("PNG 图像: %1 × %2 像素, 过大, 请减小尺寸或分辨率").arg(px.width()).arg(px.height())
                           : tr("PNG 图像: %1 × %2 像素").arg(px.width()).arg(px.height()));
}

bool execFigureDialog(FigureOptionsDialog& dialog) { return dialog.exec() == QDialog::Accepted; }

std::optional<FigureOptions> askFigureOptions(QWidget* parent, const FigureDialogRunner& run) {
  FigureOptionsDialog dialog(lastFigureOptions(), parent);
  if (!run(dialog)) return std::nullopt;
  const FigureOptions o = dialog.options();
  keepFigureOptions(o);
  // Called after the memory is updated, so a keeper that reads lastFigureOptions() sees the new
  // values.
  if (memory().keeper) memory().keeper(o);
  return o;
}

std::optional<FigureRequest> askFigureFile(QFileDialog& dialog, const DialogRunner& runSave, QWidget* parent,
                                           const FigureDialogRunner& runFigure) {
  // kind is an index into both filters and endings, so a format must be added to both at the same
  // place. PDF is 2 with SVG figures and 1 without.
  int kind = 0;
  QStringList filters{FigureOptionsDialog::tr("PNG 图像 (*.png)")};
  QStringList endings{QStringLiteral(".png")};
  if (kSvgFigures) {
    filters << FigureOptionsDialog::tr("SVG 矢量图 (*.svg)");
    endings << QStringLiteral(".svg");
  }
  filters << FigureOptionsDialog::tr("PDF 矢量图 (*.pdf)");
  endings << QStringLiteral(".pdf");
  QString path = saveFileName(
      dialog, {.title = FigureOptionsDialog::tr("导出图形"), .filters = filters, .kind = QStringLiteral("figure")},
      runSave, &kind);
  if (path.isEmpty()) return {};
  // A recognised ending wins over the kind chosen in the dialog. A bare "leaf" with kind 0 becomes
  // "leaf.png"; a kind outside the list also gives .png.
  if (!figureFormatOf(path)) path += endings.value(kind, endings.first());
  // Then the size on paper, the resolution and the type size, as last time.
  const std::optional<FigureOptions> options = askFigureOptions(parent, runFigure);
  if (!options) return {};
  return FigureRequest{path, *options};
}

}  // namespace app
