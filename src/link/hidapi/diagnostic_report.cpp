/*
 * Builds a plain-text report for diagnosing why the instrument cannot be reached: program and
 * system versions, attached HID devices, access to the instrument's node, the udev rule, the
 * user's groups, and recent log and trace lines. diagnosticReport enumerates the devices once and
 * hands the same list to the sections that need it; each section appends to one string. Problems
 * found on the way are written into the text, so the report goes on after them. On Windows the
 * node and rule sections only say that they do not apply.
 */
#include "link/hidapi/diagnostic_report.h"

#include "common/diagnostics.h"
#include "link/protocol.h"
#include "link/trace.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>
#include <QtGlobal>
#include <cerrno>
#include <cstring>
#include <hidapi.h>

#ifndef _WIN32
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ilink::hidapi {
namespace {

// Pads to four lowercase hex digits, the usual form of USB IDs: 0x5AC gives "05ac".
QString hex4(uint16_t v) { return QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0')); }

bool isInstrument(const HidDeviceInfo& d) {
  return d.VendorID == InstrumentVendorID && d.ProductID == InstrumentProductID;
}

void heading(QString& out, const QString& title) { out += QStringLiteral("\n== %1 ==\n").arg(title); }

void programSection(QString& out, const QString& programVersion) {
  heading(out, QStringLiteral("Program and system"));
  out += QStringLiteral("Phylomet: %1\n").arg(programVersion);
  out += QStringLiteral("System: %1\n").arg(QSysInfo::prettyProductName());
  out += QStringLiteral("Kernel: %1 %2\n").arg(QSysInfo::kernelType(), QSysInfo::kernelVersion());
  out += QStringLiteral("Architecture: %1 (program built for %2)\n")
             .arg(QSysInfo::currentCpuArchitecture(), QSysInfo::buildCpuArchitecture());
  // qVersion() is the Qt library loaded at run time and QT_VERSION_STR the one compiled against;
  // they differ when the system's Qt has been replaced since the build.
  out +=
      QStringLiteral("Qt: %1 (built with %2)\n").arg(QString::fromLatin1(qVersion()), QStringLiteral(QT_VERSION_STR));
  out += QStringLiteral("hidapi: %1\n").arg(QString::fromLatin1(hid_version_str()));
}

void devicesSection(QString& out, const std::vector<HidDeviceInfo>& devices) {
  heading(out, QStringLiteral("HID devices"));
  if (devices.empty()) out += QStringLiteral("none\n");
  for (const HidDeviceInfo& d : devices) {
    // All values go into one arg() call, which fills the places in a single pass, so a "%1" inside
    // a device's product or serial text is printed as it is.
    out += QStringLiteral("%1:%2  product \"%3\"  serial \"%4\"  path %5%6\n")
               .arg(hex4(d.VendorID), hex4(d.ProductID), d.product, d.serial, QString::fromStdString(d.path),
                    isInstrument(d) ? QStringLiteral("  <- the instrument") : QString());
  }
}

#ifndef _WIN32
QString userName(uid_t uid) {
  // The result lies in a static buffer that the next lookup may overwrite, so the name is copied
  // at once. An ID without an account is shown as its number; groupName does the same.
  const passwd* p = ::getpwuid(uid);
  return p ? QString::fromLocal8Bit(p->pw_name) : QString::number(uid);
}

QString groupName(gid_t gid) {
  const group* g = ::getgrgid(gid);
  return g ? QString::fromLocal8Bit(g->gr_name) : QString::number(gid);
}

void nodeSection(QString& out, const std::vector<HidDeviceInfo>& devices) {
  heading(out, QStringLiteral("Instrument node"));
  bool any = false;
  for (const HidDeviceInfo& d : devices) {
    if (!isInstrument(d)) continue;
    any = true;
    struct stat st {};
    // A node that cannot be examined, for instance because the device was unplugged after the
    // enumeration, gets a line with the system's reason, and the loop goes on to the next.
    if (::stat(d.path.c_str(), &st) != 0) {
      out += QStringLiteral("%1: cannot look at it: %2\n")
                 .arg(QString::fromStdString(d.path), QString::fromLocal8Bit(std::strerror(errno)));
      continue;
    }
    // Asks the system instead of working it out from owner, group and mode, because an access
    // control list can grant rights that those three don't show.
    const bool canUse = ::access(d.path.c_str(), R_OK | W_OK) == 0;
    // The mask drops the file type and keeps the permission bits: a character device's 020660
    // becomes 0660, printed as four octal digits.
    out += QStringLiteral("%1: owner %2, group %3, mode %4; this user %5 read and write it\n")
               .arg(QString::fromStdString(d.path), userName(st.st_uid), groupName(st.st_gid),
                    QStringLiteral("%1").arg(st.st_mode & 07777, 4, 8, QLatin1Char('0')),
                    canUse ? QStringLiteral("can") : QStringLiteral("cannot"));
  }
  if (!any) out += QStringLiteral("none found\n");
}

void udevSection(QString& out, const ReportPlaces& places) {
  heading(out, QStringLiteral("udev rule"));
  const QString rule = installedUdevRule(places);
  // The folders searched are listed too, so that a reader can tell a missing rule from one
  // installed elsewhere.
  if (rule.isEmpty()) {
    out += QStringLiteral("%1 not installed (looked in %2)\n")
               .arg(places.udevRuleName, places.udevRuleFolders.join(QStringLiteral(", ")));
  } else {
    out += QStringLiteral("installed: %1\n").arg(rule);
  }
}

void userSection(QString& out) {
  heading(out, QStringLiteral("User"));
  out += QStringLiteral("Name: %1 (uid %2)\n").arg(userName(::geteuid())).arg(::geteuid());
  // The primary group first, then the others (getgroups may or may not list it).
  std::vector<gid_t> groups{::getegid()};
  // With size 0, getgroups only returns the number of groups, which sizes the buffer for the
  // second call.
  const int count = ::getgroups(0, nullptr);
  if (count > 0) {
    std::vector<gid_t> more(static_cast<size_t>(count));
    // A failure returns -1, so the loop does not run and the report still shows the primary group.
    const int got = ::getgroups(count, more.data());
    for (int i = 0; i < got; ++i)
      if (more[size_t(i)] != groups.front()) groups.push_back(more[size_t(i)]);
  }
  QStringList names;
  for (gid_t g : groups) names << QStringLiteral("%1 (%2)").arg(groupName(g)).arg(g);
  out +=
      QStringLiteral("Groups: %1\n").arg(names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral(", ")));
}
#else
// Windows opens the instrument through its own HID driver: no node, no rule, no groups.
void nodeSection(QString& out, const std::vector<HidDeviceInfo>&) {
  heading(out, QStringLiteral("Instrument node"));
  out += QStringLiteral("not applicable\n");
}
void udevSection(QString& out, const ReportPlaces&) {
  heading(out, QStringLiteral("udev rule"));
  out += QStringLiteral("not applicable\n");
}
void userSection(QString& out) {
  heading(out, QStringLiteral("User"));
  // Takes the last part of the home folder's path as the name, which can differ from the account
  // name.
  out += QStringLiteral("Name: %1\n").arg(QDir::home().dirName());
  out += QStringLiteral("Groups: not applicable\n");
}
#endif

void linesSection(QString& out, const QString& title, int most, const QList<QByteArray>& lines) {
  // The limit "most" is only printed here; nothing is cut, so the caller must pass lines already
  // held to it.
  heading(out, QStringLiteral("%1: the last %2 lines at most, %3 kept").arg(title).arg(most).arg(lines.size()));
  for (const QByteArray& l : lines) out += QString::fromUtf8(l) + QLatin1Char('\n');
}

}  // namespace

QString installedUdevRule(const ReportPlaces& places) {
  // The first folder in list order that holds the rule wins. A symbolic link whose target is gone
  // counts as not installed.
  for (const QString& folder : places.udevRuleFolders) {
    const QString path = folder + QLatin1Char('/') + places.udevRuleName;
    if (QFileInfo::exists(path)) return path;
  }
  return {};
}

QString diagnosticReport(HidBackend& backend, const QString& programVersion, const ReportPlaces& places) {
  QString out = QStringLiteral("Phylomet diagnostic report, %1\n")
                    .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'")));
  programSection(out, programVersion);
  // One enumeration serves both device sections, so they describe the same devices even if one is
  // plugged in meanwhile.
  const std::vector<HidDeviceInfo> devices = backend.enumerate();
  devicesSection(out, devices);
  nodeSection(out, devices);
  udevSection(out, places);
  userSection(out);
  // Fetched after the sections above, so that log lines written while they were gathered can still
  // be included.
  linesSection(out, QStringLiteral("Diagnostic log"), common::kRecentLogLines, common::recentLogLines());
  linesSection(out, QStringLiteral("Exchange trace"), kRecentTraceLines, recentTraceLines());
  return out;
}

}  // namespace ilink::hidapi
