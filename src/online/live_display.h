// The online page: shows one live status frame by its stage, in the stage
// column, the four panels and the message panel.
#pragma once

#include "common/window_port.h"
#include "online/live_status_frame.h"

#include <QString>

namespace online {

// Exactly one branch runs per frame, chosen by WorkStage; what a branch does
// not touch stays as the frames before left it. The set-up stages (4, 7)
// store the frame's file name in currentFileName; the reading stages (5, 8)
// show it in front of the measurement number.
void ShowWorkAndMeasInfo(common::WindowPort& window, const LiveStatusFrame& frame, QString& currentFileName);

}  // namespace online
