// Online work: BtnOnLineClick, the 500 ms poll Timer1Timer and the
// status-answer step that shows each live status frame and hands it on.
#pragma once

#include "common/window_port.h"
#include "link/link.h"
#include "online/live_frame.h"
#include "online/stability.h"

#include <QDateTime>

#include <QString>
#include <cstdint>
#include <functional>
#include <map>

namespace online {

// The message that ends online work when an answer is not a status frame.
QString textOnlineFailed();

class OnlineWork {
 public:
  OnlineWork(ilink::Link& link, common::WindowPort& window);
  ~OnlineWork();
  OnlineWork(const OnlineWork&) = delete;
  OnlineWork& operator=(const OnlineWork&) = delete;

  void BtnOnLineClick();
  void Timer1Timer();
  void statusAnswerStep(const uint8_t* payload);

  // Cleared by the stop, a failed answer, or a download taking the link.
  bool OnlineActive = false;
  QString CurrentFileName;  // kept for the whole run

  // Every frame the page shows, after it is shown, goes to each frame
  // listener; an answer that ends online work goes to each failure listener.
  // The returned id removes the listener.
  int addFrameListener(std::function<void(const LiveFrame&)> listener);
  int addFailureListener(std::function<void()> listener);
  void removeListener(int id);

  // Judges the open-path gas stage of every frame before it is handed on.
  StabilityWatch& stability() { return stability_; }
  // The stability limits, changed; tells limitsChanged.
  void setStabilityLimits(const StabilityLimits& limits);
  std::function<void(const StabilityLimits&)> limitsChanged;
  // The computer's clock for a frame polled `seconds` after switch-on; tests
  // pin it to a start time plus those seconds.
  std::function<QDateTime(double seconds)> wallClock;

 private:
  void handOn(const uint8_t* payload);

  // Seconds since switch-on count by polls, so the time is the poll clock's.
  int64_t pollTicks_ = 0;
  uint32_t session_ = 0;
  StabilityWatch stability_;
  // The verdict of the open-path gas stage last seen, for its result.
  std::optional<StageVerdict> lastGasVerdict_;
  int nextId_ = 1;
  int linkListener_ = 0;
  std::map<int, std::function<void(const LiveFrame&)>> frameListeners_;
  std::map<int, std::function<void()>> failureListeners_;
  ilink::Link& link_;
  common::WindowPort& window_;
};

}  // namespace online
