// Online work: BtnOnLineClick, the 500 ms poll Timer1Timer and the
// status-answer step that shows each live status frame.
#pragma once

#include "common/window_port.h"
#include "link/link.h"

#include <QString>
#include <cstdint>

namespace online {

// The message that ends online work when an answer is not a status frame.
QString textOnlineFailed();

class OnlineWork {
 public:
  OnlineWork(ilink::Link& link, common::WindowPort& window);

  void BtnOnLineClick();
  void Timer1Timer();
  void statusAnswerStep(const uint8_t* payload);

  bool OnlineActive = false;
  QString CurrentFileName;  // kept for the whole run

 private:
  ilink::Link& link_;
  common::WindowPort& window_;
};

}  // namespace online
