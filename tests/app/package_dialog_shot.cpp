// Shows the 导出数据包 dialog for the user guide's screenshot:
// package_dialog_shot [SECONDS [zh|en]].
#include "app/package_dialog.h"
#include "i18n/language.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // The language is set before the dialog is built; a second argument other than "en" gives
  // Chinese.
  i18n::useLanguage(argc > 2 && QByteArray(argv[2]) == "en" ? i18n::Language::English : i18n::Language::Chinese);
  app::PackageDialog dialog(QStringLiteral("GH_O_20240618"));
  dialog.offsetEdit()->setText(QStringLiteral("+08:00"));
  dialog.methodsEdit(QStringLiteral("plantType"))->setText(QStringLiteral("C3 木本植物"));
  dialog.move(20, 20);
  dialog.show();
  // Seconds become milliseconds: "2.5" gives 2500. Text that is no number reads as 0 and quits
  // once the event loop runs.
  QTimer::singleShot(int((argc > 1 ? QByteArray(argv[1]).toDouble() : 3) * 1000), &app, &QApplication::quit);
  return app.exec();
}
