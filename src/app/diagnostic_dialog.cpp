/*
 * Shows a report as read-only text and writes it to a file the user picks. The save button runs
 * save(), which asks for a path, encodes the displayed text as UTF-8 and hands it to the common
 * file writer. The outcome goes to the status label under the text, and saved() follows a
 * successful write only.
 */
#include "app/diagnostic_dialog.h"

#include "app/failure_words.h"
#include "common/log_categories.h"
#include "common/output_file.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace app {

DiagnosticDialog::DiagnosticDialog(const QString& report, QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("诊断报告 - Phylomet"));
  auto* layout = new QVBoxLayout(this);
  auto* about = new QLabel(tr("找不到光合仪时，请保存这份报告并发给我们。报告中没有密码，也没有环境变量。"), this);
  about->setWordWrap(true);
  layout->addWidget(about);

  text = new QPlainTextEdit(this);
  text->setAccessibleName(tr("诊断报告"));
  text->setReadOnly(true);
  // Long lines scroll sideways instead of wrapping, so with the fixed-width font columns stay
  // aligned.
  text->setLineWrapMode(QPlainTextEdit::NoWrap);
  text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  text->setPlainText(report);
  layout->addWidget(text, 1);

  status = new QLabel(this);
  status->setAccessibleName(tr("状态"));
  // Paths and failure texts land here; as plain text, characters such as < are shown and not read
  // as markup.
  status->setTextFormat(Qt::PlainText);
  layout->addWidget(status);

  auto* buttons = new QDialogButtonBox(this);
  buttonSave = buttons->addButton(tr("保存…"), QDialogButtonBox::AcceptRole);
  buttonSave->setAccessibleName(tr("保存"));
  buttonClose = buttons->addButton(tr("关闭"), QDialogButtonBox::RejectRole);
  buttonClose->setAccessibleName(tr("关闭"));
  layout->addWidget(buttons);
  // Saving keeps the dialog open: the user may still read or copy the report.
  connect(buttonSave, &QPushButton::clicked, this, &DiagnosticDialog::save);
  connect(buttonClose, &QPushButton::clicked, this, &QDialog::reject);
  resize(820, 600);
}

// At 14:07 the name ends in -1407.txt; a second report within the same minute gets the same
// proposal.
QString DiagnosticDialog::proposedName(const QDateTime& now) {
  return QStringLiteral("phylomet-diagnose-") + now.toString(QStringLiteral("yyyyMMdd-HHmm")) + QStringLiteral(".txt");
}

bool DiagnosticDialog::save() {
  QFileDialog d(this);
  const QString path = saveFileName(d,
                                    {.title = tr("保存诊断报告"),
                                     .filters = {tr("文本文件 (*.txt)")},
                                     .suffix = QStringLiteral("txt"),
                                     .proposedName = proposedName(QDateTime::currentDateTime()),
                                     .kind = QStringLiteral("diagnostic_report")},
                                    runSaveDialog);
  // Without a path nothing is written, and the label keeps the result of an earlier save.
  if (path.isEmpty()) return false;
  const QByteArray bytes = text->toPlainText().toUtf8();
  const common::Failure r = common::saveFile(
      QFile::encodeName(path), [&bytes](const auto& sink) { return sink(bytes.constData(), bytes.size()); });
  // A Failure that tests true means the write failed; the dialog stays open, so the user can try
  // another place.
  if (r) {
    qCDebug(common::lcFiles) << "diagnostic report not saved:" << r.reason();
    status->setText(tr("诊断报告未保存：") + saveFailureText(r));
    return false;
  }
  status->setText(tr("诊断报告已保存: %1").arg(QDir::toNativeSeparators(path)));
  Q_EMIT saved(path);
  return true;
}

}  // namespace app
