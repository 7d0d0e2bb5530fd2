// The real HID controller over hidapi (hidraw) with udev hot-plug: every
// attached HID device in a stable order, one reader thread per checked-out
// device, reports handed to the GUI thread in order.
#pragma once

#include "link/hid_platform.h"

#include <QObject>
#include <memory>

namespace ilink::hidapi {

// The real platform; parent owns it.
std::unique_ptr<ilink::HidPlatform> createHidapiPlatform(QObject* parent = nullptr);

}  // namespace ilink::hidapi
