// The diagnostic report a user sends when the program does not find the
// instrument: the program and system, the HID devices as the platform sees
// them, the instrument's node and its access, the udev rule, the user's
// groups, and the last lines of the diagnostic log and of the exchange trace.
// Plain text; nothing from the environment.
#pragma once

#include "link/hidapi/hid_backend.h"

#include <QString>
#include <QStringList>

namespace ilink::hidapi {

// Where the report looks for the udev rule; tests name their own folders.
struct ReportPlaces {
  QStringList udevRuleFolders = {QStringLiteral("/etc/udev/rules.d"), QStringLiteral("/run/udev/rules.d"),
                                 QStringLiteral("/usr/lib/udev/rules.d"), QStringLiteral("/lib/udev/rules.d")};
  QString udevRuleName = QStringLiteral("70-phylomet.rules");
};

// The first folder of places that holds the rule: its path, or empty.
QString installedUdevRule(const ReportPlaces& places = {});

// The report, lines ending in '\n'. backend lists the devices (the one the
// platform uses); programVersion is the program's own.
QString diagnosticReport(HidBackend& backend, const QString& programVersion, const ReportPlaces& places = {});

}  // namespace ilink::hidapi
