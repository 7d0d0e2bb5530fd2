/*
 * Turns a common::Failure into one line for the user. The fault picks the words, errno refines
 * them for opening and writing, and the failure's own reason follows in brackets. The saving and
 * library texts put the file's name in front; the reading text leaves it out. No state is kept
 * between calls.
 */
#include "app/failure_words.h"

#include "common/shown_text.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace app {

QString saveFailureText(const common::Failure& f) {
  using common::Fault;
  // Render and Workbook return before the name is put in front, so their texts carry neither file
  // name nor f.reason(); Workbook adds its detail instead.
  if (f.fault == Fault::Render) return QCoreApplication::translate("FailureWords", "图形无法生成");
  if (f.fault == Fault::Workbook)
    return QCoreApplication::translate("FailureWords", "工作簿无法生成") + QStringLiteral(" (") + f.detail +
           QStringLiteral(")");
  const int e = f.err;
  QString why;
  switch (f.fault) {
    case Fault::Open:
      // A read-only file system (EROFS) counts as missing permission; other errors, such as a
      // missing folder, get the general words.
      why = e == EACCES || e == EPERM || e == EROFS ? QCoreApplication::translate("FailureWords", "没有写入权限")
                                                    : QCoreApplication::translate("FailureWords", "无法创建或打开文件");
      break;
    case Fault::Write:
      // A file size limit (EFBIG) and a used-up quota (EDQUOT) read as a full disk too.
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
    // Faults without words of their own show the reason alone.
    default: return f.reason();
  }
}

QString libraryFailureText(const common::Failure& f, const QString& libraryPath) {
  using common::Fault;
  const int e = f.err;
  // t gets its text through a variable, which lupdate cannot extract, so each literal below needs
  // its QT_TRANSLATE_NOOP mark with the same context.
  const auto t = [](const char* text) { return QCoreApplication::translate("FailureWords", text); };
  QString why;
  switch (f.fault) {
    case Fault::NotLibrary: why = t(QT_TRANSLATE_NOOP("FailureWords", "不是本程序的测量数据库")); break;
    case Fault::NewerLibrary: why = t(QT_TRANSLATE_NOOP("FailureWords", "由更新版本的 Phylomet 建立")); break;
    case Fault::Locked: why = t(QT_TRANSLATE_NOOP("FailureWords", "正被另一个程序占用")); break;
    case Fault::Corrupt: why = t(QT_TRANSLATE_NOOP("FailureWords", "数据库已损坏")); break;
    case Fault::Database: why = t(QT_TRANSLATE_NOOP("FailureWords", "数据库出错")); break;
    case Fault::NotRegular: why = t(QT_TRANSLATE_NOOP("FailureWords", "不是普通文件")); break;
    case Fault::Open:
    case Fault::Read:
      why = e == EACCES || e == EPERM || e == EROFS ? t(QT_TRANSLATE_NOOP("FailureWords", "没有读写权限"))
                                                    : t(QT_TRANSLATE_NOOP("FailureWords", "无法打开或建立数据库"));
      break;
    case Fault::Write:
      why = e == ENOSPC || e == EFBIG || e == EDQUOT ? t(QT_TRANSLATE_NOOP("FailureWords", "磁盘空间不足"))
                                                     : t(QT_TRANSLATE_NOOP("FailureWords", "写入失败"));
      break;
    default: why = t(QT_TRANSLATE_NOOP("FailureWords", "数据库出错")); break;
  }
  // With an empty f.path and libraryPath "/data/library.sqlite", the line starts with
  // "library.sqlite: ".
  const QByteArray name = f.path.isEmpty() ? QFile::encodeName(QFileInfo(libraryPath).fileName()) : f.fileName();
  return common::shownPath(name) + QStringLiteral(": ") + why + QStringLiteral(" (") + f.reason() + QStringLiteral(")");
}

}  // namespace app
