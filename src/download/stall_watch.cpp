/*
 * Supplies the translated message for an instrument that sends no answer.
 */
#include "download/stall_watch.h"

#include <QCoreApplication>

namespace download {

QString textInstrumentSilent() {
  return QCoreApplication::translate("Download", "光合仪没有应答，请检查USB连线，重新插拔光合仪后再次数据传输。");
}

}  // namespace download
