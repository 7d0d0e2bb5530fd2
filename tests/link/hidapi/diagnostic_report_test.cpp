// The diagnostic report over a fake hidapi: every section in its place, the
// instrument marked among the devices, its node's owner, group and mode, the
// udev rule found where it is, and the kept log and exchange lines in order.
#include "fake_hid_backend.h"
#include "common/diagnostics.h"
#include "common/log_categories.h"
#include "link/hidapi/diagnostic_report.h"
#include "link/protocol.h"
#include "link/trace.h"

#include <QDir>
#include <QSysInfo>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <hidapi.h>

#ifndef _WIN32
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fake_hid {
namespace {

// In the order the report must print them; the test picks sections by index into this list. The
// last two have no closing "==", so they match as prefixes whatever follows on the line.
const QStringList kHeadings = {QStringLiteral("== Program and system =="),
                               QStringLiteral("== HID devices =="),
                               QStringLiteral("== Instrument node =="),
                               QStringLiteral("== udev rule =="),
                               QStringLiteral("== User =="),
                               QStringLiteral("== Diagnostic log"),
                               QStringLiteral("== Exchange trace")};

// The lines of the section whose heading starts with heading.
[[maybe_unused]] QStringList section(const QString& report, const QString& heading) {
  QStringList out;
  bool in = false;
  for (const QString& line : report.split(QLatin1Char('\n'))) {
    // Any heading line ends the current section, and it opens the wanted one only if it matches.
    // The heading itself is not returned.
    if (line.startsWith(QLatin1String("== "))) {
      in = line.startsWith(heading);
      continue;
    }
    // Blank separator lines are dropped, so the sizes checked below count lines with content.
    if (in && !line.isEmpty()) out << line;
  }
  return out;
}

#ifndef _WIN32
TEST(DiagnosticReport, HasEverySectionWithWhatTheSystemShows) {
  // Keeping must be switched on before the messages below are logged. The kept log and trace live
  // outside this test's objects, so both are emptied before the first case.
  common::keepRecentLog();
  common::clearRecentLog();
  ilink::clearRecentTrace();
  // A marker that exists only in the environment. The report must not contain it, which shows that
  // it does not print this variable.
  qputenv("PHYLOMET_REPORT_CANARY", "canary-7f3b-in-the-environment");

  QTemporaryDir dir;
  // An ordinary file stands for the device node: it has an owner, a group and a mode to report,
  // and needs no hardware.
  const QString node = dir.filePath(QStringLiteral("hidraw3"));
  {
    QFile f(node);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  // Set explicitly because the mode a new file gets depends on the umask; the report is expected
  // to print exactly 0640.
  ASSERT_EQ(::chmod(QFile::encodeName(node).constData(), 0640), 0);
  ilink::hidapi::ReportPlaces places;
  places.udevRuleFolders = {dir.filePath(QStringLiteral("etc")), dir.filePath(QStringLiteral("lib"))};
  for (const QString& folder : places.udevRuleFolders) ASSERT_TRUE(QDir().mkpath(folder));

  const struct {
    const char* what;
    bool instrument;
    // Otherwise an index into places.udevRuleFolders.
    int ruleFolder;  // -1: no rule
  } cases[] = {
      {"the instrument, the rule in the second folder", true, 1},
      {"the rule in the first folder too: that one is named", true, 0},
      {"no instrument, no rule", false, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const QString& folder : places.udevRuleFolders) QFile::remove(folder + QStringLiteral("/70-phylomet.rules"));
    if (c.ruleFolder >= 0) {
      QFile rule(places.udevRuleFolders[c.ruleFolder] + QStringLiteral("/70-phylomet.rules"));
      ASSERT_TRUE(rule.open(QIODevice::WriteOnly));
    }
    // A new backend for each case, so the devices of the previous case are gone. It lists devices
    // in the order attached, which fixes the line order expected below.
    FakeBackend fake;
    fake.attach("/dev/hidraw0", 0x046D, 0xC31C, QStringLiteral("USB Keyboard"));
    // Same vendor as the instrument but another product: its line must come out without the
    // instrument mark, so a match on the vendor alone would fail the test.
    fake.attach("/dev/hidraw1", ilink::InstrumentVendorID, 0x5750, QStringLiteral("Other device of the chip maker"));
    if (c.instrument) {
      fake.attach(node.toStdString(), ilink::InstrumentVendorID, ilink::InstrumentProductID,
                  QStringLiteral("Photosynthesis"));
      // attach() takes no serial number, so it is set on the entry just added.
      fake.devices.back().serial = QStringLiteral("SN0042");
    }
    qCDebug(common::lcHid) << "first decision";
    qCDebug(common::lcLink) << "second decision";
    // The bytes not listed are zero, so the dump of this report begins 00 11 22 00.
    const uint8_t out[65] = {0, 0x11, 0x22};
    const uint8_t in[65] = {0, 0x33, 0x44};
    ilink::keepRecentExchange("OUT", out, sizeof out);
    ilink::keepRecentExchange("IN", in, sizeof in);

    const QString report = ilink::hidapi::diagnosticReport(fake, QStringLiteral("9.8.7"), places);

    // Each search starts where the previous heading was found, so a heading that comes too early
    // is reported as missing. A miss leaves the position alone, and the remaining headings are
    // still checked.
    qsizetype at = 0;
    for (const QString& h : kHeadings) {
      const qsizetype found = report.indexOf(h, at);
      EXPECT_GE(found, 0) << h.toStdString() << " missing or out of order";
      if (found >= 0) at = found;
    }
    const QStringList program = section(report, kHeadings[0]);
    EXPECT_TRUE(program.contains(QStringLiteral("Phylomet: 9.8.7")));
    EXPECT_TRUE(program.contains(QStringLiteral("hidapi: ") + QString::fromLatin1(hid_version_str())));
    // filter() matches part of a line, so more text may follow the version, but exactly one line
    // may carry it.
    EXPECT_TRUE(program.filter(QStringLiteral("Qt: ") + QString::fromLatin1(qVersion())).size() == 1);
    EXPECT_EQ(program.filter(QStringLiteral("Kernel: ") + QSysInfo::kernelType()).size(), 1);

    const QStringList devices = section(report, kHeadings[1]);
    ASSERT_EQ(devices.size(), c.instrument ? 3 : 2) << devices.join(u'|').toStdString();
    // Compared as a whole line: the IDs are four lower-case hex digits, an empty product or serial
    // still shows its quotes, and nothing may follow the path of a device that is not the
    // instrument.
    EXPECT_EQ(devices[0], QStringLiteral("046d:c31c  product \"USB Keyboard\"  serial \"\"  path /dev/hidraw0"));
    EXPECT_EQ(devices[1],
              QStringLiteral("0483:5750  product \"Other device of the chip maker\"  serial \"\"  path /dev/hidraw1"));
    if (c.instrument) {
      EXPECT_EQ(devices[2], QStringLiteral("0483:3c21  product \"Photosynthesis\"  serial \"SN0042\"  path ") + node +
                                QStringLiteral("  <- the instrument"));
    }

    const QStringList nodeLines = section(report, kHeadings[2]);
    ASSERT_EQ(nodeLines.size(), 1);
    if (c.instrument) {
      // The file was created by this process, so its owner is the effective user. The name is
      // copied into a QString at once because getpwuid may reuse its buffer on the next call.
      const QString user = QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
      const QString group = QString::fromLocal8Bit(::getgrgid(::getegid())->gr_name);
      // The comparison stops at the semicolon; what the line says after the mode is left open.
      EXPECT_TRUE(nodeLines[0].startsWith(node + QStringLiteral(": owner ") + user + QStringLiteral(", group ") +
                                          group + QStringLiteral(", mode 0640;")))
          << nodeLines[0].toStdString();
    } else {
      EXPECT_EQ(nodeLines[0], QStringLiteral("none found"));
    }

    const QStringList udev = section(report, kHeadings[3]);
    // One line in either case, found or not found.
    ASSERT_EQ(udev.size(), 1);
    if (c.ruleFolder >= 0) {
      EXPECT_EQ(udev[0], QStringLiteral("installed: ") + places.udevRuleFolders[c.ruleFolder] +
                             QStringLiteral("/70-phylomet.rules"));
    } else {
      EXPECT_TRUE(udev[0].startsWith(QStringLiteral("70-phylomet.rules not installed"))) << udev[0].toStdString();
    }

    const QStringList user = section(report, kHeadings[4]);
    ASSERT_EQ(user.size(), 2);
    EXPECT_TRUE(
        user[0].startsWith(QStringLiteral("Name: ") + QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name)));
    // The effective group has to come first; the other groups depend on the machine and are not
    // checked.
    EXPECT_TRUE(
        user[1].startsWith(QStringLiteral("Groups: ") + QString::fromLocal8Bit(::getgrgid(::getegid())->gr_name)));

    const QStringList log = section(report, kHeadings[5]);
    // The log is not emptied between cases, and other code may log too, so only the last two lines
    // are compared. They end with category and message, in the order logged.
    ASSERT_GE(log.size(), 2);
    EXPECT_TRUE(log[log.size() - 2].endsWith(QStringLiteral("phylomet.hid: first decision")));
    EXPECT_TRUE(log.last().endsWith(QStringLiteral("phylomet.link: second decision")));
    const QStringList trace = section(report, kHeadings[6]);
    ASSERT_GE(trace.size(), 2);
    // contains() leaves room for whatever stands before the direction. The bytes are those of the
    // out array above, starting with its leading zero.
    EXPECT_TRUE(trace[trace.size() - 2].contains(QStringLiteral(" OUT 00 11 22 00")));
    EXPECT_TRUE(trace.last().contains(QStringLiteral(" IN 00 33 44 00")));

    EXPECT_FALSE(report.contains(QStringLiteral("canary-7f3b")));
  }
  // The environment belongs to the whole process, so the marker is removed for the tests that
  // follow.
  qunsetenv("PHYLOMET_REPORT_CANARY");
}
#endif

}  // namespace
}  // namespace fake_hid
