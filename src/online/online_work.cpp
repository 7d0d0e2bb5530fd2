#include "online/online_work.h"

namespace online {

OnlineWork::OnlineWork(ilink::Link& link, common::WindowPort& window) : link_(link), window_(window) {}

void OnlineWork::BtnOnLineClick() {}
void OnlineWork::Timer1Timer() {}
void OnlineWork::statusAnswerStep(const uint8_t*) {}

}  // namespace online
