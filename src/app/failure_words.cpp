#include "app/failure_words.h"

#include "common/shown_text.h"

#include <QCoreApplication>

#include <cerrno>

namespace app {

QString saveFailureText(const common::Failure& f) {
  using common::Fault;
  if (f.fault == Fault::Render) return QCoreApplication::translate("FailureWords", "图形无法生成");
  const int e = f.err;
  QString why;
  switch (f.fault) {
    case Fault::Open:
      why = e == EACCES || e == EPERM || e == EROFS ? QCoreApplication::translate("FailureWords", "没有写入权限")
                                                    : QCoreApplication::translate("FailureWords", "无法创建或打开文件");
      break;
    case Fault::Write:
      why = e == ENOSPC || e == EFBIG || e == EDQUOT ? QCoreApplication::translate("FailureWords", "磁盘空间不足")
                                                     : QCoreApplication::translate("FailureWords", "写入失败");
      break;
    case Fault::Replace: why = QCoreApplication::translate("FailureWords", "无法替换原文件"); break;
    case Fault::Interrupted: why = QCoreApplication::translate("FailureWords", "保存被中断"); break;
    default: why = QCoreApplication::translate("FailureWords", "文件写入失败"); break;
  }
  return common::shownPath(f.fileName()) + QStringLiteral(": ") + why + QStringLiteral(" (") + f.reason() +
         QStringLiteral(")");
}

QString readFailureText(const common::Failure& f) {
  switch (f.fault) {
    case common::Fault::NotRegular: return QCoreApplication::translate("FailureWords", "不是普通文件");
    case common::Fault::TooLong:
      return QCoreApplication::translate("FailureWords", "文件过大(超过%1字节)").arg(f.limit);
    default: return f.reason();
  }
}

}  // namespace app
