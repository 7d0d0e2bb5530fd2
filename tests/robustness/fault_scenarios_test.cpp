// What the field throws at the window, one table of cases: the set-up, the
// fault, the recovery the user makes, then the state the window is left in.
// Every case also checks that DownloadBuffer holds every packet that arrived
// while receiving, and that a following clean download gives the full table.
// Cases that need an unprivileged user or a file-size limit run in a child
// process of this same binary.
#include "download/csv_export.h"
#include "download/download.h"
#include "fault_rig.h"
#include "link/protocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

using robustness::Rig;

namespace {

// Set only in the environment of a child run; its presence stops the child from starting another
// child.
constexpr const char* kChildEnv = "PHYLOMET_FAULT_CHILD";

// Bits that can be combined: a case with any bit set is run again in a child, so that neither a
// dropped user nor a lowered limit touches the main test process.
enum Child : unsigned {
  InProcess = 0,
  Unprivileged = 1,   // folders the user cannot write
  FileSizeLimit = 2,  // a disk that fills up
};

// Whether the two buttons are enabled and what the message box shows, compared after the recovery
// step.
struct End {
  bool trans;
  bool online;
  QString message;  // RichEdit1; a trailing '*' matches any rest
};

// The three steps share one Rig and run in the order setup, fault, recovery. Whatever they do, the
// transfer button must be enabled at the end, since the test then presses it for one more
// download.
struct FaultCase {
  const char* name;
  unsigned child;
  std::function<void(Rig&)> setup;
  std::function<void(Rig&)> fault;
  std::function<void(Rig&)> recovery;
  End end;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

const QString kFound = QStringLiteral("检测到光合仪插入");
const QString kComplete = QStringLiteral("数据传输完成。");
const QString kOnlineFailed = QStringLiteral("联机失败，请在预热界面下执行联机操作。");
const QString kNotSaved = QStringLiteral("表格未保存: ");

QString counted(int records) { return download::textRecordCount() + QString::number(records); }
// The two lines a finished download leaves: the instrument's record count, then the completion
// text.
QString downloaded(Rig& r) { return counted(r.instrument.recordCount()) + QLatin1Char('\n') + kComplete; }

// The marker keeps a file that cannot be opened apart from one that exists but is empty.
QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A failed ASSERT leaves only this function, so the calling case still runs on after it.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  f.write(bytes);
}

// A disk that fills up after this many bytes of one file. SIGXFSZ keeps its
// default action: the program's save must take the limit as a write error.
void limitFileSize(rlim_t bytes) {
  rlimit lim{};
  getrlimit(RLIMIT_FSIZE, &lim);
  // Only the soft limit is lowered. The hard limit stays, so liftFileSizeLimit() can raise the
  // soft one again without any privilege.
  lim.rlim_cur = bytes;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0) << std::strerror(errno);
}

void liftFileSizeLimit() {
  rlimit lim{};
  getrlimit(RLIMIT_FSIZE, &lim);
  lim.rlim_cur = lim.rlim_max;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
}

// A folder the user may read and enter but not write.
QString readOnlyFolder(Rig& r) {
  // The folder lies inside the rig's temporary folder, and the Rig destructor gives the write
  // permission back so that it can be removed.
  const QString d = r.dir.filePath(QStringLiteral("locked"));
  QDir().mkpath(d);
  QFile::setPermissions(d, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  return d;
}

// Reports nobody asked for, straight onto the wire.
void flood(Rig& r, int n, const std::function<sim::Payload(int)>& report) {
  // All n reports are queued before the first is delivered, so the window meets them in one run
  // and not one by one.
  for (int i = 0; i < n; ++i) r.instrument.send(report(i));
  r.settle();
}

sim::Payload noise(int i) {
  sim::Payload p;
  // The seed depends on i alone, so a failing run can be repeated exactly. The product wraps
  // modulo 2^32, and as the multiplier is odd, different i give different seeds: 0 gives 1, and 1
  // gives 2654435762.
  QRandomGenerator g(uint32_t(i) * 2654435761u + 1);
  for (auto& b : p) b = uint8_t(g.generate());
  return p;
}

sim::Payload taggedNoise(int i) {
  sim::Payload p = noise(i);
  // Only the leading tag is made valid; the rest stays the same noise that noise(i) gives, so the
  // report passes as a status answer with senseless content.
  ilink::writeU32(p.data(), ilink::StatusTag);
  return p;
}

void switchOnline(Rig& r) {
  // The button is a toggle: a case that calls this while online work is on would switch it off.
  // Each of the four ticks then sends one poll.
  r.form->BtnOnLine->click();
  r.settle();
  for (int i = 0; i < 4; ++i) r.tick();
}

void none(Rig&) {}

const FaultCase kCases[] = {
    {"UnplugMidDownloadThenPlugInAgain",
     InProcess,
     [](Rig& r) { r.startDownload(100); },
     [](Rig& r) {
       r.unplugInstrument();
       // The message still shows the count alone, since neither a completion nor a device message
       // has been added.
       EXPECT_EQ(r.message(), counted(r.instrument.recordCount()));
       EXPECT_FALSE(r.form->BtnTrans->isEnabled()) << "the download waits";
       // The 100 packets of 64 bytes taken before the unplugging stay counted, 6400 bytes in all.
       EXPECT_EQ(r.form->session().download.DownloadLength, 100 * 64);
     },
     [](Rig& r) {
       r.replugInstrument();
       EXPECT_EQ(r.message(), kFound);
       r.download();
     },
     {true, false, QStringLiteral("=")}},

    {"KeyboardPluggedMidDownload",
     InProcess,
     [](Rig& r) { r.startDownload(40); },
     [](Rig& r) {
       r.platform.plugKeyboard();
       r.settle();
       // Integer division rounds four times the count word down to a multiple of 16, and one more
       // block of 16 is added: a count word of 101 gives 404, then 400, then 416 packets.
       EXPECT_EQ(r.form->session().download.PacketsReceived, r.instrument.countWord() * 4 / 16 * 16 + 16);
     },
     [](Rig& r) {
       // Every packet arrived across the release and check-out: the table is whole.
       EXPECT_EQ(r.form->session().link.LinkState, ilink::StateIdle);
       EXPECT_EQ(r.csv(), robustness::referenceCsv());
     },
     {true, true, kFound + QLatin1Char('\n') + kComplete}},

    {"KeyboardPluggedMidOnline",
     InProcess,
     switchOnline,
     [](Rig& r) {
       // The count is taken before the keyboard arrives, so the six ticks must account for exactly
       // six new polls even though the device list changed in between.
       const int before = r.polls();
       r.platform.plugKeyboard();
       r.settle();
       for (int i = 0; i < 6; ++i) r.tick();
       EXPECT_EQ(r.polls(), before + 6) << "polls go on";
       EXPECT_TRUE(r.form->session().online.OnlineActive);
       EXPECT_EQ(r.form->BtnOnLine->text(), QStringLiteral("断开联机"));
     },
     none,
     {true, true, QStringLiteral("*计时[S]:*")}},

    {"BlockCutShort",
     InProcess,
     [](Rig& r) {
       r.startDownload(47);
       // Set after 47 packets have arrived, so the blocks already on their way are whole and only
       // a later answer is shortened.
       r.instrument.faults().cutBlockAfter = 5;  // the answer to request 48
     },
     [](Rig& r) {
       r.settle();
       // 48 packets of whole blocks plus the 5 that the cut block still sent. The link then stays
       // in receiving, as nothing tells it that the rest will not come.
       EXPECT_EQ(r.form->session().download.PacketsReceived, 53u);
       EXPECT_EQ(r.form->session().link.LinkState, ilink::StateReceiving);
       EXPECT_FALSE(r.form->BtnTrans->isEnabled());
     },
     [](Rig& r) {
       // Plugging the instrument in again is what ends the waiting download and enables the
       // transfer button.
       r.unplugInstrument();
       r.replugInstrument();
     },
     {true, true, kFound}},

    {"StalledCountReply",
     InProcess,
     [](Rig& r) { r.instrument.faults().stallNextAnswer = true; },
     [](Rig& r) {
       // No answer to the count request arrives, so download() returns with the link still waiting
       // and the button disabled.
       r.download();
       EXPECT_EQ(r.form->session().link.LinkState, ilink::StateAwaitCount);
       EXPECT_FALSE(r.form->BtnTrans->isEnabled());
     },
     [](Rig& r) {
       // Another device is enough to recover: its arrival makes the window look for the instrument
       // again and resets the waiting link.
       r.platform.plugMouse();
       r.settle();
     },
     {true, true, kFound}},

    {"CountWordFarBeyondCapacity",
     InProcess,
     [](Rig& r) {
       auto& f = r.instrument.faults();
       f.overrideCount = true;
       // The count word rules how much is downloaded and the record count only what is shown, so
       // the two are overridden separately.
       f.countWordOverride = 0x3FFFFFFF;
       f.recordCountOverride = 2000000000;
     },
     [](Rig& r) {
       r.download();
       // The length stops at the size of the buffer, however many packets the count word promises.
       EXPECT_EQ(size_t(r.form->session().download.DownloadLength), download::kDownloadBufferSize);
       EXPECT_EQ(r.form->session().link.LinkState, ilink::StateIdle);
       EXPECT_EQ(r.csv(), robustness::referenceCsv()) << "the image's records, then 0xFF";
     },
     none,
     {true, false,
      counted(2000000000) + QLatin1Char('\n') + kComplete + QLatin1Char('\n') + download::textInstrumentHoldsMore()}},

    {"FloodWhileIdle",
     InProcess,
     [](Rig& r) { r.download(); },
     [](Rig& r) {
       // Both floods use the same seeds, so the second repeats the first 5000 payloads with a
       // valid tag in front. Neither may change the table or wake the idle link.
       flood(r, 5000, noise);
       flood(r, 5000, taggedNoise);
       EXPECT_EQ(r.csv(), robustness::referenceCsv());
       EXPECT_EQ(r.form->session().link.LinkState, ilink::StateIdle);
     },
     none,
     {true, false, QStringLiteral("=")}},

    {"FloodOfStatusAnswersAwaitingTheCount",
     InProcess,
     [](Rig& r) {
       switchOnline(r);
       r.platform.plugKeyboard();  // the re-enumeration enables the transfer button
       r.settle();
     },
     [](Rig& r) {
       // Polls answered but not yet read when the transfer button is pressed.
       for (int i = 0; i < 300; ++i) {
         // The clock and the timer are moved by hand because tick() would also settle. This way
         // 300 poll answers stay queued and are delivered ahead of the count reply, where the link
         // must pass over them.
         r.clock += 0.5;
         r.form->Timer1Timer();
       }
       r.download();
       EXPECT_EQ(r.csv(), robustness::referenceCsv());
     },
     none,
     {true, false, QStringLiteral("=")}},

    {"FloodWhileReceiving",
     InProcess,
     [](Rig& r) { r.instrument.faults().extraPacketsPerBlock = 48; },
     [](Rig& r) {
       r.download();
       EXPECT_EQ(r.form->session().link.LinkState, ilink::StateIdle);
     },
     [](Rig& r) { r.instrument.faults().extraPacketsPerBlock = 0; },
     {true, false, QStringLiteral("*") + kComplete}},

    {"FloodWhileOnline",
     InProcess,
     switchOnline,
     [](Rig& r) {
       // The first flood holds well-formed frames taken from the instrument's script at
       // half-second steps, the second tagged noise. Online work must survive both, which the one
       // further poll shows.
       flood(r, 5000, [&r](int i) { return r.instrument.script().frameAt(i * 0.5); });
       flood(r, 2000, taggedNoise);
       const int before = r.polls();
       r.tick();
       EXPECT_EQ(r.polls(), before + 1);
       EXPECT_TRUE(r.form->session().online.OnlineActive);
     },
     [](Rig& r) {
       r.form->BtnOnLine->click();  // off
       r.unplugInstrument();
       r.replugInstrument();
     },
     {true, true, kFound}},

    {"GarbageAnswersWhileOnline",
     InProcess,
     switchOnline,
     [](Rig& r) {
       // One report without the status tag is enough to end online work, unlike the tagged noise
       // in FloodWhileOnline.
       flood(r, 1, noise);
       EXPECT_FALSE(r.form->session().online.OnlineActive);
       const int before = r.polls();
       r.tick();
       EXPECT_EQ(r.polls(), before) << "no poll after the failure";
       EXPECT_EQ(r.message(), kOnlineFailed);
     },
     [](Rig& r) {
       const int before = r.polls();
       // The failure left the button ready to switch on, so a single click starts again, and the
       // four ticks inside give the four polls expected below.
       switchOnline(r);  // the user switches online work on again
       EXPECT_TRUE(r.form->session().online.OnlineActive);
       EXPECT_EQ(r.polls(), before + 4) << "polls resume";
       r.form->BtnOnLine->click();
       r.unplugInstrument();
       r.replugInstrument();
     },
     {true, true, kFound}},

    {"UnplugDuringASave",
     InProcess,
     [](Rig& r) { r.download(); },
     [](Rig& r) {
       const QString file = r.dir.filePath(QStringLiteral("t.csv"));
       // The instrument goes while the dialog is still up, before the file name is accepted. The
       // table must come from what the window already holds.
       r.save(file, [&r] { r.unplugInstrument(); });
       EXPECT_EQ(readFile(file), robustness::referenceCsv());
     },
     [](Rig& r) { r.replugInstrument(); },
     {true, true, kFound}},

    {"SaveIntoAFolderTheUserCannotWrite",
     Unprivileged,
     [](Rig& r) { r.download(); },
     [](Rig& r) {
       // Saving here fails at creating a file, whichever name is tried. The recovery step saves
       // one level up, in the rig's own writable folder.
       const QString file = readOnlyFolder(r) + QStringLiteral("/t.csv");
       r.save(file);
       EXPECT_FALSE(QFile::exists(file));
       EXPECT_TRUE(r.lastLine().startsWith(kNotSaved)) << r.lastLine().toStdString();
       EXPECT_TRUE(r.lastLine().contains(QStringLiteral("t.csv"))) << "the message names the file";
     },
     [](Rig& r) {
       const QString file = r.dir.filePath(QStringLiteral("t.csv"));
       r.save(file);
       EXPECT_EQ(readFile(file), robustness::referenceCsv());
     },
     {true, false, QLatin1Char('*') + kNotSaved + QLatin1Char('*')}},

    {"SaveOntoADiskThatFillsUp",
     FileSizeLimit,
     [](Rig& r) { r.download(); },
     [](Rig& r) {
       const QString file = r.dir.filePath(QStringLiteral("t.csv"));
       // Half the table's size lets the write begin and then fail part-way. The limit holds for
       // every file this process writes, so it is lifted straight after the save, before any
       // result is checked.
       limitFileSize(rlim_t(r.csv().size() / 2));
       r.save(file);
       liftFileSizeLimit();
       EXPECT_FALSE(QFile::exists(file)) << QFileInfo(file).size() << " of " << r.csv().size() << " bytes";
       EXPECT_EQ(QDir(r.dir.path()).entryList(QDir::Files), QStringList()) << "no half-written file left";
       EXPECT_TRUE(r.lastLine().startsWith(kNotSaved)) << r.lastLine().toStdString();
     },
     [](Rig& r) {
       const QString file = r.dir.filePath(QStringLiteral("t.csv"));
       r.save(file);
       EXPECT_EQ(readFile(file), robustness::referenceCsv());
     },
     {true, false, QLatin1Char('*') + kNotSaved + QLatin1Char('*')}},

    {"SaveOverAnExistingFile",
     InProcess,
     [](Rig& r) { r.download(); },
     [](Rig& r) {
       const QString file = r.dir.filePath(QStringLiteral("t.csv"));
       writeFile(file, "old table\r\n");
       r.save(file);
       EXPECT_EQ(readFile(file), robustness::referenceCsv()) << "replaced";
     },
     none,
     {true, false, QStringLiteral("=")}},

    {"FailedSaveOverAnExistingFile",
     FileSizeLimit,
     [](Rig& r) { r.download(); },
     [](Rig& r) {
       const QString file = r.dir.filePath(QStringLiteral("t.csv"));
       writeFile(file, "old table\r\n");
       // The old table is far shorter than the limit, so only the new one runs into it.
       limitFileSize(rlim_t(r.csv().size() / 2));
       r.save(file);
       liftFileSizeLimit();
       EXPECT_EQ(readFile(file), QByteArray("old table\r\n"));
       EXPECT_TRUE(r.lastLine().startsWith(kNotSaved)) << r.lastLine().toStdString();
     },
     none,
     {true, false, QLatin1Char('*') + kNotSaved + QLatin1Char('*')}},

    {"FailedSaveOverAWritableFileInAFolderThatIsNot",
     Unprivileged | FileSizeLimit,
     [](Rig& r) { r.download(); },
     [](Rig& r) {
       const QString folder = readOnlyFolder(r);
       const QString file = folder + QStringLiteral("/t.csv");
       // The folder must be writable for a moment to create the file. It is locked again
       // afterwards while the file itself stays writable, which leaves writing in place as the
       // only way to save.
       QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
       writeFile(file, "old table\r\n");
       QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
       limitFileSize(rlim_t(r.csv().size() / 2));
       r.save(file);
       liftFileSizeLimit();
       EXPECT_EQ(readFile(file), QByteArray("old table\r\n")) << "the earlier table is kept";
       EXPECT_TRUE(r.lastLine().startsWith(kNotSaved)) << r.lastLine().toStdString();
       // The same save again without the limit. The message box keeps the line of the failed
       // attempt, which is why the expected end message still names it.
       r.save(file);
       EXPECT_EQ(readFile(file), robustness::referenceCsv()) << "written in place once there is room";
     },
     none,
     {true, false, QLatin1Char('*') + kNotSaved + QLatin1Char('*')}},
};

// "=" as the expected message: the text of a clean download.
void expectMessage(Rig& r, const QString& expected) {
  const QString text = r.message();
  if (expected == QStringLiteral("=")) {
    EXPECT_EQ(text, downloaded(r));
    return;
  }
  // '*' stands for any text.
  QString pattern = QRegularExpression::escape(expected);
  // The escaping above has turned each '*' into a backslash and a star, and that pair becomes
  // ".*". The pattern is anchored at both ends, and the dot also matches line breaks, as the
  // message has several lines: "*abc" accepts any lines that end in "abc".
  pattern.replace(QStringLiteral("\\*"), QStringLiteral(".*"));
  EXPECT_TRUE(
      QRegularExpression(QRegularExpression::anchoredPattern(pattern), QRegularExpression::DotMatchesEverythingOption)
          .match(text)
          .hasMatch())
      << "message: " << text.toStdString() << "\nexpected: " << expected.toStdString();
}

// DownloadBuffer holds every packet received while receiving, in order, as
// far as the buffer reaches.
void expectNoPacketLost(Rig& r) {
  const download::Download& d = r.form->session().download;
  const size_t stored = size_t(d.DownloadLength) / download::kPacketSize;
  // Packets beyond the buffer's capacity are logged by the rig but not stored, so the shorter of
  // the two counts is expected. The lengths must agree before the bytes are compared, or the loop
  // would read past the log.
  ASSERT_EQ(stored, std::min(r.packetsReceived.size(), download::kBufferPackets));
  for (size_t i = 0; i < stored; ++i)
    ASSERT_EQ(std::memcmp(d.buffer() + i * 64, r.packetsReceived[i].constData(), 64), 0) << "packet " << i;
}

// The current test run again in a child process of this binary, as the
// unprivileged user when asked for and this process is root.
struct ChildRun {
  // skipped means that no child was started for want of a way to drop root; exitCode is -1 when
  // the child crashed.
  bool skipped = false;
  QString output;
  int exitCode = 0;
};

// The command prefix that drops root to nobody: empty when not root, {""}
// when nothing works.
QStringList dropPrivileges() {
  if (geteuid() != 0) return {};
  const QStringList candidates[] = {
      {QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
       QStringLiteral("--clear-groups")},
      {QStringLiteral("runuser"), QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--")},
  };
  // Each command is tried on /bin/true first, because a tool may be installed and still not be
  // permitted to change the user, as in some containers.
  for (const QStringList& c : candidates) {
    QProcess probe;
    probe.start(c.first(), c.mid(1) << QStringLiteral("/bin/true"));
    if (probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0) return c;
  }
  // A list with one null string, which the caller can tell from the empty list that means no
  // prefix is needed.
  return {QString()};  // none works
}

ChildRun runInChild(unsigned child) {
  ChildRun run;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  QStringList command;
  if (child & Unprivileged) {
    command = dropPrivileges();
    // value(0) gives an empty string for an empty list too, so the second test is what keeps a
    // non-root run from being skipped.
    if (command.value(0).isEmpty() && !command.isEmpty()) {
      run.skipped = true;
      return run;
    }
  }
  // The filter picks out just the running case, for example
  // Field/FaultScenario.WindowGoesOnAndNoDataIsLost/SaveOntoADiskThatFillsUp.
  command << QCoreApplication::applicationFilePath()
          << QStringLiteral("--gtest_filter=%1.%2")
                 .arg(QLatin1String(info->test_suite_name()), QLatin1String(info->name()));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QLatin1String(kChildEnv), QStringLiteral("1"));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.remove(QStringLiteral("XDG_RUNTIME_DIR"));  // root's, not the child's
  // The child's temporary folder and its working directory must be open to nobody, which those
  // inherited from root may not be.
  env.insert(QStringLiteral("TMPDIR"), QStringLiteral("/tmp"));
  QProcess p;
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.setWorkingDirectory(QStringLiteral("/"));
  p.start(command.first(), command.mid(1));
  p.waitForFinished(300000);
  run.output = QString::fromLocal8Bit(p.readAll());
  run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  return run;
}

class FaultScenario : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultScenario, WindowGoesOnAndNoDataIsLost) {
  const FaultCase& c = GetParam();
  // The parent only starts the child and judges its exit code; the child finds the variable set
  // and goes on to the case itself.
  if (c.child != InProcess && qEnvironmentVariableIsEmpty(kChildEnv)) {
    const ChildRun run = runInChild(c.child);
    if (run.skipped) GTEST_SKIP() << "running as root and neither setpriv nor runuser can drop to nobody";
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    // A skipped test ends with exit code 0, so without this check a child that skipped would count
    // as a pass.
    EXPECT_FALSE(run.output.contains(QStringLiteral("[  SKIPPED ]"))) << run.output.toStdString();
    return;
  }
  // Root ignores folder permissions, so a case that relies on a locked folder would prove nothing.
  if ((c.child & Unprivileged) && geteuid() == 0) GTEST_SKIP() << "root may write every folder";

  // The reference is built now, before the case changes any limit or permission; a first call
  // later on would run a whole second window in the middle of the fault.
  robustness::referenceCsv();
  Rig r;
  ASSERT_TRUE(r.form->session().link.DeviceConnected);
  c.setup(r);
  c.fault(r);
  // Checked before the recovery as well, since a download started there clears the log and refills
  // the buffer.
  expectNoPacketLost(r);
  c.recovery(r);

  EXPECT_EQ(r.form->BtnTrans->isEnabled(), c.end.trans);
  EXPECT_EQ(r.form->BtnOnLine->isEnabled(), c.end.online);
  expectMessage(r, c.end.message);
  expectNoPacketLost(r);

  // The user goes on: a clean download gives the whole table.
  ASSERT_TRUE(r.form->BtnTrans->isEnabled());
  // Assigning a default value turns off whatever the case has set, so the last download meets a
  // well-behaved instrument.
  r.instrument.faults() = {};
  r.download();
  EXPECT_EQ(r.message(), downloaded(r));
  EXPECT_EQ(r.csv(), robustness::referenceCsv());
  expectNoPacketLost(r);
}

INSTANTIATE_TEST_SUITE_P(Field, FaultScenario, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
