/*
 * Builds the form for a data package and lets the user accept it only while the prefix and the
 * clock offset can be used. Both edits report each change to check(), which shows one problem and
 * switches the OK button. The getters read the widgets at the moment of the call, so they are
 * called while the dialog still exists.
 */
#include "app/package_dialog.h"

#include "package/format_rules.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace app {

namespace {

// The methods fields only the user knows, with their words in the window.
struct MethodsField {
  // The key under which the value is handed out by methods(); it is shown beside the label and is
  // not translated.
  const char* field;
  // The untranslated source text; the constructor passes it through tr().
  const char* label;
};
// QT_TRANSLATE_NOOP only marks a text for the translation files. Its context must stay the class's
// full name, the one tr() looks under; with another, the label would stay Chinese in every
// language. The order here is the order of the rows.
const MethodsField kMethodsFields[] = {
    {"plantType", QT_TRANSLATE_NOOP("app::PackageDialog", "植物类型")},
    {"leafType", QT_TRANSLATE_NOOP("app::PackageDialog", "叶片类型")},
    {"leafStatus", QT_TRANSLATE_NOOP("app::PackageDialog", "叶片状态")},
    {"leafAreaBasis", QT_TRANSLATE_NOOP("app::PackageDialog", "叶面积基准")},
    {"leafAreaMethod", QT_TRANSLATE_NOOP("app::PackageDialog", "叶面积测定方法")},
    {"mesophyllConductanceType", QT_TRANSLATE_NOOP("app::PackageDialog", "叶肉导度类型")},
    {"kineticConstants", QT_TRANSLATE_NOOP("app::PackageDialog", "动力学常数")},
    {"growthEnvironment", QT_TRANSLATE_NOOP("app::PackageDialog", "生长环境")},
    {"experimentalTreatment", QT_TRANSLATE_NOOP("app::PackageDialog", "实验处理")},
    {"plantAge", QT_TRANSLATE_NOOP("app::PackageDialog", "植株年龄")},
    {"leafAge", QT_TRANSLATE_NOOP("app::PackageDialog", "叶龄")},
    {"canopyPosition", QT_TRANSLATE_NOOP("app::PackageDialog", "冠层位置")},
    {"canopyHeight", QT_TRANSLATE_NOOP("app::PackageDialog", "冠层高度")},
    {"lightExposure", QT_TRANSLATE_NOOP("app::PackageDialog", "光照条件")},
};

}  // namespace

PackageDialog::PackageDialog(const QString& prefix, QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("导出数据包") + QStringLiteral(" - Phylomet"));
  auto* form = new QFormLayout;
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  prefix_ = new QLineEdit(prefix, this);
  prefix_->setAccessibleName(tr("文件名前缀"));
  prefix_->setToolTip(tr("以字母开头，只含字母、数字、- 和 _"));
  form->addRow(tr("文件名前缀:"), prefix_);
  offset_ = new QLineEdit(this);
  offset_->setAccessibleName(tr("仪器时钟的UTC偏移"));
  offset_->setPlaceholderText(tr("留空: 计算机的时区"));
  offset_->setToolTip(tr("如 +08:00；留空时按计算机的时区，并扣除夏令时"));
  form->addRow(tr("仪器时钟的UTC偏移:"), offset_);
  folder_ = new QRadioButton(tr("文件夹"), this);
  folder_->setAccessibleName(tr("保存为文件夹"));
  zip_ = new QRadioButton(tr("ZIP压缩包"), this);
  zip_->setAccessibleName(tr("保存为ZIP压缩包"));
  // Radio buttons with the same parent exclude each other, so checking one clears the other and
  // zip() needs to read only one of them.
  folder_->setChecked(true);
  auto* form2 = new QHBoxLayout;
  form2->addWidget(folder_);
  form2->addWidget(zip_);
  form2->addStretch();
  form->addRow(tr("保存为:"), form2);

  auto* methodsBox = new QGroupBox(tr("方法信息 (留空的项写为 N/A)"), this);
  methodsBox->setAccessibleName(tr("方法信息"));
  auto* methodsForm = new QFormLayout(methodsBox);
  methodsForm->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  for (const MethodsField& f : kMethodsFields) {
    auto* edit = new QLineEdit(methodsBox);
    const QString label = tr(f.label);
    edit->setAccessibleName(label);
    edit->setPlaceholderText(QStringLiteral("N/A"));
    edit->setToolTip(QLatin1String(f.field));
    methodsForm->addRow(label + QStringLiteral(" (") + QLatin1String(f.field) + QStringLiteral("):"), edit);
    // Kept by field name for methods() and methodsEdit(); a field listed twice in the table would
    // leave only its second edit reachable.
    methods_.insert(QLatin1String(f.field), edit);
  }

  problem_ = new QLabel(this);
  problem_->setAccessibleName(tr("输入问题"));
  problem_->setStyleSheet(QStringLiteral("color: #b00000"));
  problem_->setWordWrap(true);
  buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons_->button(QDialogButtonBox::Ok)->setText(tr("保存…"));
  buttons_->button(QDialogButtonBox::Ok)->setAccessibleName(tr("保存"));
  buttons_->button(QDialogButtonBox::Cancel)->setText(tr("取消"));
  buttons_->button(QDialogButtonBox::Cancel)->setAccessibleName(tr("取消"));
  connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Connected only now that problem_ and buttons_ exist, since check() uses both.
  connect(prefix_, &QLineEdit::textChanged, this, &PackageDialog::check);
  connect(offset_, &QLineEdit::textChanged, this, &PackageDialog::check);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(methodsBox);
  layout->addWidget(problem_);
  layout->addWidget(buttons_);
  // The prefix given to the constructor has raised no textChanged here, so it is checked once by
  // hand; otherwise a bad one would leave the OK button enabled.
  check();
  setMinimumWidth(620);
}

void PackageDialog::check() {
  QString why;
  // The prefix comes first, and the offset's problem shows only once the prefix is good.
  // utcOffset() gives nothing both for an empty and for an unreadable text, so the text itself is
  // tested first: empty is allowed, unreadable is not.
  if (!package::isPlainName(prefix())) why = tr("文件名前缀须以字母开头，只含字母 A-Z a-z、数字、- 和 _");
  else if (!offset_->text().trimmed().isEmpty() && !utcOffset()) why = tr("UTC偏移应写作 +HH:MM 或 -HH:MM，如 +08:00");
  problem_->setText(why);
  problem_->setVisible(!why.isEmpty());
  buttons_->button(QDialogButtonBox::Ok)->setEnabled(why.isEmpty());
}

QString PackageDialog::prefix() const { return prefix_->text().trimmed(); }

// Once the dialog has been accepted through its OK button, no value can only mean that the field
// was left empty, as check() disables the button for unreadable text. "+08:00" gives 28800.
std::optional<int> PackageDialog::utcOffset() const {
  const QString t = offset_->text().trimmed();
  if (t.isEmpty()) return std::nullopt;
  return package::parseUtcOffset(t);
}

bool PackageDialog::zip() const { return zip_->isChecked(); }

// A field holding only spaces counts as empty. With "  C3 " typed for plantType and nothing else,
// the result is the single entry plantType = "C3".
QMap<QString, QString> PackageDialog::methods() const {
  QMap<QString, QString> out;
  for (auto it = methods_.begin(); it != methods_.end(); ++it)
    if (!it.value()->text().trimmed().isEmpty()) out.insert(it.key(), it.value()->text().trimmed());
  return out;
}

}  // namespace app
