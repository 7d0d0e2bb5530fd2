// 导出数据包: the data package's prefix, the instrument clock's offset from
// UTC, folder or zip, and the methods fields the program cannot know.
#pragma once

#include <QDialog>
#include <QMap>
#include <QString>
#include <optional>

class QLineEdit;
class QRadioButton;
class QLabel;
class QDialogButtonBox;

namespace app {

class PackageDialog : public QDialog {
  Q_OBJECT
 public:
  explicit PackageDialog(const QString& prefix, QWidget* parent = nullptr);

  QString prefix() const;
  // Seconds east of UTC; none: the computer's time zone.
  std::optional<int> utcOffset() const;
  bool zip() const;
  // The fields filled in (empty ones are left out: N/A in the package).
  QMap<QString, QString> methods() const;

  QLineEdit* prefixEdit() const { return prefix_; }
  QLineEdit* offsetEdit() const { return offset_; }
  QRadioButton* folderButton() const { return folder_; }
  QRadioButton* zipButton() const { return zip_; }
  QLineEdit* methodsEdit(const QString& field) const { return methods_.value(field); }
  QDialogButtonBox* buttons() const { return buttons_; }

 private:
  void check();

  QLineEdit* prefix_ = nullptr;
  QLineEdit* offset_ = nullptr;
  QRadioButton* folder_ = nullptr;
  QRadioButton* zip_ = nullptr;
  QMap<QString, QLineEdit*> methods_;
  QLabel* problem_ = nullptr;
  QDialogButtonBox* buttons_ = nullptr;
};

}  // namespace app
