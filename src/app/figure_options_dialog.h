// 图形尺寸: the size, resolution and font size of an exported figure, asked
// before each export and remembered for the rest of the program's run.
#pragma once

#include "app/plot_export.h"
#include "app/save_dialog.h"

#include <QDialog>
#include <functional>
#include <optional>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QSpinBox;

namespace app {

// The values last accepted in the dialog (the defaults, or the kept
// settings' values, before that).
FigureOptions lastFigureOptions();
void keepFigureOptions(const FigureOptions& options);
// Told of every value accepted in the dialog, to keep it for the next run
// (the settings); none by default.
void setFigureOptionsKeeper(std::function<void(const FigureOptions&)> keeper);
// Whether the dialog can show the values: sizes, resolution and type size in
// its ranges.
bool figureOptionsInRange(const FigureOptions& options);

class FigureOptionsDialog : public QDialog {
  Q_OBJECT
 public:
  explicit FigureOptionsDialog(const FigureOptions& options, QWidget* parent = nullptr);

  FigureOptions options() const;
  void setOptions(const FigureOptions& options);

  QDoubleSpinBox* widthBox() const { return width_; }
  QDoubleSpinBox* heightBox() const { return height_; }
  QComboBox* unitList() const { return unit_; }
  QSpinBox* dpiBox() const { return dpi_; }
  QDoubleSpinBox* fontBox() const { return font_; }
  QLabel* pixelsLabel() const { return pixels_; }

 private:
  void unitChanged();
  void updatePixels();

  QDoubleSpinBox* width_;
  QDoubleSpinBox* height_;
  QComboBox* unit_;
  QSpinBox* dpi_;
  QDoubleSpinBox* font_;
  QLabel* pixels_;
  bool inches_ = false;  // the unit the boxes hold now
};

// Runs the dialog modally; true when the user accepted. Tests replace it.
using FigureDialogRunner = std::function<bool(FigureOptionsDialog& dialog)>;
bool execFigureDialog(FigureOptionsDialog& dialog);

// Asks with the last values; the options accepted (and kept as the last), or
// nothing when the user cancelled.
std::optional<FigureOptions> askFigureOptions(QWidget* parent, const FigureDialogRunner& run = execFigureDialog);

// 导出图形: the file in dialog (a name without its ending takes the one of
// the kind chosen), then the options; nothing when the user cancelled either.
struct FigureRequest {
  QString path;
  FigureOptions options;
};
std::optional<FigureRequest> askFigureFile(QFileDialog& dialog, const DialogRunner& runSave, QWidget* parent,
                                           const FigureDialogRunner& runFigure);

}  // namespace app
