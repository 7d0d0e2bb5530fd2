// The program's logic without its widgets: the link, the download and online
// work wired together behind one window, with start-up and the exit paths.
#pragma once

#include "common/window_port.h"
#include "download/download.h"
#include "download/stall_watch.h"
#include "link/hid_platform.h"
#include "link/link.h"
#include "online/online_work.h"
#include "online/session_log.h"

#include <QTimer>
#include <cstdint>
#include <functional>

namespace session {

class Session {
 public:
  Session(ilink::HidPlatform& platform, common::WindowPort& window, download::TablePort& table);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The window has been shown for the first time.
  void FormShow();
  // The transfer button: the download, watched for a silent instrument when
  // the stall notice is on.
  void BtnTransClick();
  // A download given up for something else (opening a file): the link idle
  // again and the transfer button back.
  void abandonDownload();
  // The user's reconnect: a device change now, the devices listed afresh.
  void reconnect() { platform_.deviceChangeNow(); }
  // Runs after each device change has been handled (once set).
  std::function<void()> afterDeviceChange;
  // A download was running when its instrument went away (unplugged, switched
  // off): the table stays as it was and the user is told why nothing came.
  std::function<void()> downloadCut;
  // A download waits for the count or receives packets. A count of none
  // leaves the link waiting with nothing due: that download is over.
  bool downloadRunning() const;
  // The window tells the user when a download hears nothing for 10 s.
  void enableStallNotice(bool on);
  // Looks for a silence now (the notice's timer does this every second).
  void checkStall();
  // Milliseconds on a steady clock; tests drive their own.
  std::function<int64_t()> clockMs;
  // FormClose and BtnExitClick: the stop command when connected and online,
  // then the process ends with exit code 0.
  void exitProgram();
  // Replaced by tests; ends the process at once by default, so that running
  // reader threads cannot turn the exit into an abort.
  std::function<void()> exitAction;

  ilink::Link link;
  online::OnlineWork online;
  download::Download download;
  // Every frame of the current online session, for the charts and their CSV.
  online::SessionLog sessionLog;

 private:
  // The device-change handler: the instrument released, the devices listed
  // again and the instrument checked out.
  void deviceChange();
  void countReply(const uint8_t* payload);
  void packet(const uint8_t* payload);

  download::StallWatch stall_;
  QTimer stallTimer_;
  bool stallNotice_ = false;
  ilink::HidPlatform& platform_;
  common::WindowPort& window_;
};

}  // namespace session
