// One line of monitor output per live status frame: the stage and the values
// the window shows for it.
#pragma once

#include "online/live_status_frame.h"

#include <QString>

namespace cli {

// currentFileName is online work's file name after the frame was shown: the
// reading stages show it in front of the measurement number.
QString frameLine(const online::LiveStatusFrame& frame, const QString& currentFileName);

}  // namespace cli
