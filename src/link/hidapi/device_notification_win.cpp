/*
 * Reports the arrival and removal of HID devices on Windows through a hidden message-only window.
 * create() registers the window for HID interface notices; noticeWindow receives them and queues a
 * call to receive() on the context object's thread, which runs the caller's callback. The window
 * finds its monitor and context through values stored on it, which the destructor clears before
 * destroying it.
 */
#include "link/hidapi/hotplug_monitor.h"

#include "common/log_categories.h"

#include <QMetaObject>
#include <windows.h>
#include <dbt.h>

namespace ilink::hidapi {

namespace {

// The HID device interface class (GUID_DEVINTERFACE_HID).
constexpr GUID kHidInterface = {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
constexpr wchar_t kWindowClass[] = L"PhylometHidNotices";

LRESULT CALLBACK noticeWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DEVICECHANGE && (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE)) {
    // Sent while the event loop dispatches: told to the caller from the loop.
    auto* m = reinterpret_cast<HotplugMonitor*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    auto* context = reinterpret_cast<QObject*>(GetPropW(hwnd, L"context"));
    if (m && context)
      QMetaObject::invokeMethod(
          context, [m] { m->receive(); }, Qt::QueuedConnection);
    return TRUE;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

std::unique_ptr<HotplugMonitor> HotplugMonitor::create(QObject* context, std::function<void()> onEvent) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.lpfnWndProc = noticeWindow;
  cls.hInstance = instance;
  cls.lpszClassName = kWindowClass;
  // The class stays registered after a monitor is gone, so a later create() finds it already there
  // and uses it.
  if (!RegisterClassExW(&cls) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return nullptr;
  std::unique_ptr<HotplugMonitor> m(new HotplugMonitor);
  m->onEvent_ = std::move(onEvent);
  m->context_ = context;
  // A message-only window gets no broadcast messages, so device changes reach it only through the
  // registration below.
  const HWND hwnd = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
  if (!hwnd) return nullptr;
  m->window_ = hwnd;
  SetPropW(hwnd, L"context", HANDLE(context));
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, LONG_PTR(m.get()));
  DEV_BROADCAST_DEVICEINTERFACE_W filter{};
  filter.dbcc_size = sizeof filter;
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  filter.dbcc_classguid = kHidInterface;
  m->registration_ = RegisterDeviceNotificationW(hwnd, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
  // Returning null destroys m, whose destructor removes the window made above.
  if (!m->registration_) {
    qCDebug(common::lcHid) << "no device-change notification for HID devices:" << GetLastError();
    return nullptr;
  }
  return m;
}

HotplugMonitor::~HotplugMonitor() {
  // Notices are stopped first. DestroyWindow itself sends messages to noticeWindow, which by then
  // finds no monitor.
  if (registration_) UnregisterDeviceNotification(HDEVNOTIFY(registration_));
  if (window_) {
    SetWindowLongPtrW(HWND(window_), GWLP_USERDATA, 0);
    RemovePropW(HWND(window_), L"context");
    DestroyWindow(HWND(window_));
  }
}

void HotplugMonitor::receive() {
  if (onEvent_) onEvent_();
}

}  // namespace ilink::hidapi
