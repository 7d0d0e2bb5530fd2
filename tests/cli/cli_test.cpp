// phylomet-cli as a child process against the simulated instrument: the
// window's CSV bytes from download and again from decode of the raw bytes,
// the exit codes and messages of every failure with no partial file left,
// list, monitor's lines and its stop on Ctrl-C.
#include "support/clean_csv.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Starts the command-line program once or more per test in a fresh temporary folder and judges it
// from outside, by exit code, output streams and the files it leaves. Most tests go through run(),
// which starts the child with setUp(), waits for its end and returns a Result to compare with
// golden files. Tests that must act on a live child call setUp() themselves, read until a known
// line appears, then use signalChild(). What was sent to the instrument is read back from a trace
// file by commandsSent(), and workbooks are handed to a Python script through workbookAgainst().
const QString kFixture = QStringLiteral(PHYLOMET_TEST_DATA "/../download/fixture_memory.bin");

// A file that cannot be opened reads as "<missing>" and not as an empty array, so a check for an
// empty file fails when the file was never made.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QByteArray golden(const char* name) { return readAll(QStringLiteral(PHYLOMET_TEST_DATA "/../download/") + name); }

// The outcome of one finished child. The code stays -1 until run() fills it in and is -2 for a
// child that crashed or was killed by a signal, neither of which matches an expected code. Output
// is kept as raw bytes because tables in GB2312 are compared byte for byte, while errors are
// decoded as UTF-8.
struct Result {
  int code = -1;
  QByteArray out;
  QString err;
};

struct Cli : ::testing::Test {
  // The child's working folder, so relative names in the arguments land here. It is kept apart
  // from home because files() lists this folder alone: the library that a download stores under
  // home must not count as a file left behind.
  QTemporaryDir dir;
  QTemporaryDir home;  // HOME and XDG_DATA_HOME: download keeps its result in a library there

  QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }

  // Starts the child and returns at once, without waiting. This is no GoogleTest hook: run() and
  // the signal tests call it, and they own the QProcess. Environment and working folder take
  // effect at the start, so they have to be set before p.start().
  void setUp(QProcess& p, const QStringList& args) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The decimal separator of the golden files, pinned as the window's test pins it.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // Both variables point into the temporary home so that the child neither reads nor changes the
    // library of the user who runs the tests.
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir.path());
    p.start(QStringLiteral(PHYLOMET_CLI), args);
  }

  Result run(const QStringList& args, const QString& stdoutFile = {}) const {
    QProcess p;
    // The redirection has to be in place before setUp() starts the child. With it, Result::out
    // stays empty, because the bytes go to the named file.
    if (!stdoutFile.isEmpty()) p.setStandardOutputFile(stdoutFile);
    setUp(p, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << args.join(' ').toStdString();
    Result r;
    // exitCode() means something only after a normal exit, so a crash gets its own value, which no
    // test expects.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = p.readAllStandardOutput();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
  }

  // Whatever a failure leaves in the folder: nothing of its own, no temporary files.
  QStringList files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
};

TEST_F(Cli, DownloadWritesTheWindowsCsvAndDecodeOfItsRawBytesTheSameAgain) {
  const struct {
    const char* mode;
    const char* golden;
  } cases[] = {{"open", "golden_open.csv"}, {"closed", "golden_closed.csv"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const QString csv = path("t.csv"), raw = path("t.bin"), again = path("again.csv");
    // Both passes write the same three names, so --force is needed for the second one. After the
    // loop t.bin holds the raw bytes of the closed pass.
    Result r = run({"download", "--simulate=" + kFixture, "--mode", c.mode, "-o", csv, "--raw", raw, "--force"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(readAll(csv), golden(c.golden));
    EXPECT_TRUE(r.err.contains(QStringLiteral("Records stored: 6\nDownload complete."))) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());

    // Decoding the bytes just saved has to give the download's own table, which ties the raw file,
    // the download and the decoder together through a single golden file.
    r = run({"decode", raw, "--mode", c.mode, "-o", again, "--force"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(readAll(again), golden(c.golden));
  }

  // The raw bytes as they came: the image, then the 0xFF the instrument sends
  // past it. The image announces 16 packets; the download ends with the
  // block after them: two blocks of 16.
  const QByteArray image = readAll(kFixture);
  const QByteArray raw = readAll(path("t.bin"));
  // A packet is 64 bytes, so two blocks of 16 packets make 2048 bytes. The size is asserted first
  // because the two checks below split the data at the image's length.
  ASSERT_EQ(raw.size(), 2 * 16 * 64);
  EXPECT_EQ(raw.left(image.size()), image);
  EXPECT_EQ(raw.mid(image.size()), QByteArray(raw.size() - image.size(), char(0xFF)));
}

TEST_F(Cli, StandardOutputAndTheDefaultNameGetTheSameBytes) {
  // No --mode is given and the open-path table is expected: open is the default for a download.
  Result r = run({"download", "--simulate=" + kFixture, "-o", "-"});
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(r.out, golden("golden_open.csv"));

  r = run({"decode", kFixture, "--mode", "closed", "-o", "-"});
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(r.out, golden("golden_closed.csv"));

  // No -o: the window's proposal in the current folder.
  const QString today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
  // With --quiet a successful download leaves standard error empty, including the record count
  // that the first test looks for there.
  r = run({"download", "--simulate=" + kFixture, "--quiet"});
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
  EXPECT_EQ(readAll(dir.filePath("GH_O_" + today + ".csv")), golden("golden_open.csv"));
  r = run({"decode", kFixture, "--mode", "closed"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(readAll(dir.filePath("GH_C_" + today + ".csv")), golden("golden_closed.csv"));

  // A table's header gives its mode, and with it the name; a table under
  // another name than .csv is a table too.
  const struct {
    // Serves as the input and as the expected output: decoding a finished table has to give back
    // the same bytes.
    const char* golden;
    const char* copyAs;  // into the folder, or read where it is
    QString name;
  } tables[] = {{"golden_closed.csv", nullptr, "GH_C_" + today + ".csv"},
                {"golden_open.csv", nullptr, "GH_O_" + today + ".csv"},
                {"golden_closed.csv", "table.txt", "GH_C_" + today + ".csv"}};
  for (const auto& t : tables) {
    SCOPED_TRACE(t.golden);
    // The folder is emptied before each row. Otherwise the tables written under today's name by
    // the earlier runs would make this decode refuse, as it has no --force, and files() would list
    // more than this row's own files.
    for (const QString& f : files()) QFile::remove(dir.filePath(f));
    QString in = QStringLiteral(PHYLOMET_TEST_DATA "/../download/") + t.golden;
    if (t.copyAs) {
      ASSERT_TRUE(QFile::copy(in, path(t.copyAs)));
      in = path(t.copyAs);
    }
    r = run({"decode", in});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(readAll(dir.filePath(t.name)), golden(t.golden));
    QStringList expected{t.name};
    if (t.copyAs) expected << t.copyAs;
    // files() returns names in sorted order, so the expected list has to be sorted before the two
    // are compared.
    expected.sort();
    EXPECT_EQ(files(), expected);
  }
}

TEST_F(Cli, DecodeWritesEachEncodingAndCountsTheRecords) {
  const QByteArray gb = golden("golden_open.csv");
  // The expected UTF-8 table is worked out from the golden GB2312 one, so one golden file serves
  // both encodings.
  const QByteArray utf8 = testing_support::cleanCsvOfGb(gb);
  const struct {
    const char* what;
    QStringList args;
    const char* file;  // nullptr: standard output
    QByteArray bytes;
  } cases[] = {
      {"GB2312 to a file", {"decode", kFixture, "-o", "t.csv"}, "t.csv", gb},
      {"UTF-8 to a file", {"decode", kFixture, "--encoding", "utf-8", "-o", "u.csv"}, "u.csv", utf8},
      {"UTF-8 to standard output", {"decode", kFixture, "--encoding=utf-8", "-o", "-"}, nullptr, utf8},
      {"GB2312 to standard output", {"decode", kFixture, "-o", "-"}, nullptr, gb},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Result r = run(c.args);
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // A row with a file name is checked on disk, one with nullptr on standard output. In the file
    // case the message is compared as a whole, and its count is the table's line ends less two: a
    // table with 8 line ends holds 6 records.
    EXPECT_EQ(c.file ? readAll(path(c.file)) : r.out, c.bytes);
    // The records, not the grid's rows with its header and trailing row.
    if (c.file)
      EXPECT_EQ(r.err,
                QStringLiteral("%1 records written to %2\n").arg(gb.count("\r\n") - 2).arg(QLatin1String(c.file)));
    else EXPECT_EQ(r.err, QString()) << "the table alone on standard output, no \"written to\" line";
  }
}

// A full table's CSV is about 17 MB, more than a raw image may be.
TEST_F(Cli, AFullTablesCsvIsReadPastTheImageLimit) {
  const Result one = run({"decode", kFixture, "--encoding", "utf-8", "-o", "-"});
  ASSERT_EQ(one.code, 0) << one.err.toStdString();
  // The header, then a line per record.
  const qsizetype firstEnd = one.out.indexOf("\r\n") + 2;
  const QByteArray records = one.out.mid(firstEnd);
  const int perCopy = int(records.count("\r\n"));
  // Also what lets the loop below end: with no record lines to append, the table would never grow.
  ASSERT_GT(perCopy, 0);
  QByteArray big = one.out.left(firstEnd);
  int copies = 0;
  // Repeats the record lines under a single header until the table passes 17,000,000 bytes.
  // Counting the copies gives the exact number of records expected back, perCopy times copies.
  for (; big.size() < 17000000; ++copies) big += records;
  // 16 shifted left by 20 is 16,777,216 bytes, the image limit that the table must exceed. If the
  // loop's bound were lowered beneath it, this check would fail and the test could not pass
  // without testing anything.
  ASSERT_GT(big.size(), qsizetype(16) << 20);
  QFile f(path("big.csv"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(big);
  f.close();
  const Result r = run({"decode", "big.csv", "-o", "back.csv"});
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(r.err, QStringLiteral("%1 records written to back.csv\n").arg(perCopy * copies));
  // The input was UTF-8 with a header and the records alone. The output is in the default
  // encoding, whose table also ends in an empty row, hence two line ends more than there are
  // records.
  EXPECT_EQ(readAll(path("back.csv")).count("\r\n"), perCopy * copies + 2);
}

TEST_F(Cli, AnInstrumentWithoutRecordsGivesTheEmptyTable) {
  // Opening for writing and closing again makes a file of zero bytes, which the simulated
  // instrument takes as a memory without records.
  QFile empty(path("empty.bin"));
  ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  empty.close();
  const Result r = run({"download", "--simulate=" + path("empty.bin"), "-o", "-", "--raw", path("e.raw")});
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains(QStringLiteral("Records stored: 0"))) << r.err.toStdString();
  // The header and the trailing empty row.
  EXPECT_EQ(r.out.count("\r\n"), 2);
  const QByteArray header = golden("golden_open.csv");
  EXPECT_TRUE(r.out.startsWith(header.left(header.indexOf("\r\n"))));
  // The raw file has to exist and be empty. Had it not been written, readAll() would return
  // "<missing>" and the comparison would fail.
  EXPECT_EQ(readAll(path("e.raw")), QByteArray());
}

TEST_F(Cli, EveryFailureHasItsExitCodeAndMessageAndLeavesNoFile) {
  const QString sim = "--simulate=" + kFixture;
  const struct {
    const char* what;
    QStringList args;
    // The codes follow the list that every help text prints: 1 wrong usage, 2 no instrument, 3 the
    // instrument stopped, 4 output not written. A missing image is 1 when decode reads it as input
    // but 2 when --simulate names it, since there it takes the instrument's place.
    int code;
    const char* message;
  } cases[] = {
      // This machine has no HID devices.
      {"no instrument", {"download", "-o", "out.csv"}, 2, "no instrument found"},
      {"no permission", {"download", sim, "--sim-fault=no-permission", "-o", "out.csv"}, 2, "udev rule"},
      {"no count reply",
       {"download", sim, "--sim-fault=stall", "--timeout", "0.2", "-o", "out.csv", "--raw", "out.bin"},
       3,
       "stopped answering: no report for 0.2 s"},
      {"stall within a block",
       {"download", sim, "--sim-fault=cut-block:5", "--timeout=0.2", "-o", "out.csv", "--raw", "out.bin"},
       3,
       "stopped answering"},
      {"folder missing", {"download", sim, "-o", "no/such/out.csv"}, 4, "cannot write no/such/out.csv"},
      {"raw folder missing", {"download", sim, "-o", "out.csv", "--raw", "no/out.bin"}, 4, "cannot write no/out.bin"},
      {"decode folder missing", {"decode", kFixture, "-o", "no/such/out.csv"}, 4, "cannot write"},
      {"decode image missing", {"decode", "missing.bin", "-o", "out.csv"}, 1, "cannot read missing.bin"},
      {"simulated image missing",
       {"download", "--simulate=missing.bin", "-o", "out.csv"},
       2,
       "--simulate=missing.bin: cannot use it as a memory image: No such file"},
      {"unknown mode", {"download", sim, "--mode", "sideways", "-o", "out.csv"}, 1, "--mode takes open or closed"},
      {"unknown command", {"upload"}, 1, "unknown command 'upload'"},
      {"option of another command", {"decode", kFixture, "--raw", "x.bin"}, 1, "--raw does not apply"},
      {"no command", {}, 1, "no command given"},
      {"library without a subcommand", {"library"}, 1, "library needs a subcommand"},
      {"unknown library subcommand", {"library", "tidy"}, 1, "unknown library subcommand 'tidy'"},
      {"bad date", {"library", "records", "--to", "2024-06-31"}, 1, "--to takes a date"},
      {"log in a missing folder",
       {"decode", kFixture, "--log=no/such/x.log", "-o", "out.csv"},
       4,
       "cannot write the log no/such/x.log: No such file or directory"},
  };
  // All rows share one folder, and the check that it is empty runs after each, so a leftover is
  // reported under the row that made it. The short time-out of 0.2 s keeps the stalled rows quick.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Result r = run(c.args);
    EXPECT_EQ(r.code, c.code) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
    EXPECT_EQ(files(), QStringList()) << "a failure leaves nothing behind";
  }
}

TEST_F(Cli, TheLogHoldsTheDecisionsAndStandardErrorStaysAsItWas) {
  const QString table = QStringLiteral(PHYLOMET_TEST_DATA "/../download/golden_open.csv");
  // The same command runs twice and differs only in --log. The output name has to be the same in
  // both, because it appears in the message on standard error that is compared below; --force lets
  // the second run replace the first one's table.
  const Result plain = run({"decode", table, "-o", "a.csv", "--force"});
  const Result logged = run({"decode", table, "-o", "a.csv", "--force", "--log=" + path("run.log")});
  EXPECT_EQ(logged.code, 0);
  EXPECT_EQ(logged.err, plain.err);
  EXPECT_TRUE(readAll(path("run.log")).contains(" phylomet.files: table read: "))
      << readAll(path("run.log")).constData();
}

TEST_F(Cli, AnExistingFileIsKeptUnlessForced) {
  for (const char* name : {"out.csv", "out.bin"}) {
    QFile f(path(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // There is no explicit close: the QFile is destroyed at the end of each pass, which flushes
    // and closes it before any child looks at the file.
    f.write("keep");
  }
  const QString sim = "--simulate=" + kFixture;
  // The second row has a free table name and a taken raw name. Both outputs must be checked before
  // the download starts, or new.csv would already be there when the raw file is refused.
  const QStringList refused[] = {
      {"download", sim, "-o", "out.csv"},
      {"download", sim, "-o", "new.csv", "--raw", "out.bin"},
      {"decode", kFixture, "-o", "out.csv"},
  };
  for (const QStringList& args : refused) {
    SCOPED_TRACE(args.join(' ').toStdString());
    const Result r = run(args);
    EXPECT_EQ(r.code, 4);
    EXPECT_TRUE(r.err.contains("exists; give --force to replace it")) << r.err.toStdString();
    EXPECT_EQ(readAll(path("out.csv")), "keep");
    EXPECT_EQ(readAll(path("out.bin")), "keep");
    EXPECT_FALSE(QFile::exists(path("new.csv"))) << "refused before the download";
  }
  const Result r = run({"download", sim, "-o", "out.csv", "--raw", "out.bin", "--force"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(readAll(path("out.csv")), golden("golden_open.csv"));
  EXPECT_EQ(readAll(path("out.bin")).size(), 2048);
}

TEST_F(Cli, ADeviceOrAFifoIsWrittenAsAStreamWithoutForce) {
  // Never replaced, so nothing to lose: no --force asked for.
  ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600), 0);
  // The reading end must be open before the child opens the pipe for writing. O_NONBLOCK lets this
  // open return without waiting for a writer, and O_CLOEXEC keeps the descriptor out of the
  // children, so the test stays the only reader.
  const int reader = ::open(QFile::encodeName(path("fifo")).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const QString sim = "--simulate=" + kFixture;
  const QStringList rows[] = {
      {"decode", kFixture, "-o", "/dev/null"},
      {"download", sim, "-o", "new.csv", "--raw", "/dev/null"},
      {"fit", kFixture, "-o", "/dev/null"},
      {"decode", kFixture, "-o", "fifo"},
  };
  for (const QStringList& args : rows) {
    SCOPED_TRACE(args.join(' ').toStdString());
    const Result r = run(args);
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
  }
  // Nothing is read until the child has ended, so the whole table has to fit in the pipe's buffer,
  // and in these 4096 bytes as well. A golden table larger than that would be cut short here and
  // fail the comparison.
  QByteArray got(4096, '\0');
  const ssize_t n = ::read(reader, got.data(), size_t(got.size()));
  ::close(reader);
  // A failed read returns -1 and is treated as no bytes, so it shows up as a difference from the
  // golden table.
  EXPECT_EQ(got.left(n > 0 ? n : 0), golden("golden_open.csv"));
  EXPECT_EQ(readAll(path("new.csv")), golden("golden_open.csv"));
}

TEST_F(Cli, AFifoNobodyReadsIsRefusedInThoseWords) {
  // The pipe has no reading end this time. An ordinary open for writing would wait for one, in
  // which case run() would report the child as not finished after 60 seconds; the commands have to
  // exit with 4 instead.
  ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600), 0);
  const QStringList rows[] = {
      {"monitor", "--simulate", "--csv", "fifo"},
      {"decode", kFixture, "-o", "fifo"},
  };
  for (const QStringList& args : rows) {
    SCOPED_TRACE(args.first().toStdString());
    const Result r = run(args);
    EXPECT_EQ(r.code, 4);
    EXPECT_TRUE(r.err.contains("cannot write fifo: nobody reads from it")) << r.err.toStdString();
  }
}

TEST_F(Cli, AFullStandardOutputIsAWriteError) {
  if (!QFile::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // Writes to /dev/full fail with "no space left", which stands for a full disk behind a
  // redirected standard output.
  const Result r = run({"download", "--simulate=" + kFixture, "-o", "-"}, QStringLiteral("/dev/full"));
  EXPECT_EQ(r.code, 4);
  EXPECT_TRUE(r.err.contains("cannot write standard output: No space left on device")) << r.err.toStdString();
}

TEST_F(Cli, ListShowsTheInstrumentOrSaysWhyNot) {
  Result r = run({"list", "--simulate"});
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(r.out, "sim:1\tSIM0001\n");

  // An instrument that is present but cannot be opened still gets its line on standard output,
  // with a third column, while the exit code is 2 as if there were none. The advice goes to
  // standard error, so the list stays easy to parse.
  r = run({"list", "--simulate", "--sim-fault=no-permission"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "sim:1\tSIM0001\tcannot be opened\n");
  EXPECT_TRUE(r.err.contains("cannot be opened")) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("sudo udevadm trigger")) << r.err.toStdString();

  r = run({"list"});
  EXPECT_EQ(r.code, 2);
  EXPECT_TRUE(r.out.isEmpty());
  EXPECT_TRUE(r.err.contains("no instrument found")) << r.err.toStdString();
}

// A signal for a child that is still ours and running: never kill(0, ...),
// which would reach the test runner's whole process group.
void signalChild(QProcess& p, int sig) {
  const qint64 pid = p.processId();
  // A failed ASSERT leaves this helper but not the calling test. The caller goes on to its own
  // waitForFinished() check, which fails for a child that is not running and ends the test there.
  ASSERT_GT(pid, 0) << "the child is not running";
  ASSERT_EQ(p.state(), QProcess::Running);
  ::kill(pid_t(pid), sig);
}

TEST_F(Cli, ASignalDuringAStalledDownloadEndsItWithNothingWritten) {
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    QProcess p;
    // Five packets of the first block, then silence: the download waits.
    setUp(p, {"download", "--simulate=" + kFixture, "--sim-fault=cut-block:5", "--timeout", "60", "-o", "out.csv",
              "--raw", "out.bin"});
    ASSERT_TRUE(p.waitForStarted());
    // waitForReadyRead() watches the current read channel. Without this line it would wait for
    // standard output, where this download prints nothing, and the loop below would miss the
    // message.
    p.setReadChannel(QProcess::StandardError);
    // The signal is held back until the record count has been printed, so that it meets a download
    // in progress and not a program still starting up.
    QByteArray err;
    while (!err.contains(QByteArray("Records stored: 6")) && p.waitForReadyRead(30000)) err += p.readAllStandardError();
    signalChild(p, sig);
    // The child's own time-out is 60 seconds, longer than this wait, so an end in time is due to
    // the signal and not to the stall.
    ASSERT_TRUE(p.waitForFinished(30000));
    err += p.readAllStandardError();
    // The child has to catch the signal, clean up and exit by itself; death by the signal would be
    // a CrashExit. The code is then 130 for SIGINT (128 + 2) and 143 for SIGTERM (128 + 15).
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 128 + sig) << err.toStdString();
    EXPECT_TRUE(err.contains("interrupted; nothing written")) << err.toStdString();
    EXPECT_EQ(files(), QStringList());
  }
}

TEST_F(Cli, AnUnpluggedInstrumentEndsDownloadAndMonitorWithExit3) {
  const QStringList runs[] = {
      {"download", "--simulate=" + kFixture, "--sim-fault=unplug-after:3", "-o", "out.csv", "--raw", "out.bin"},
      {"monitor", "--simulate", "--sim-fault=unplug-after:2"},
  };
  for (const QStringList& args : runs) {
    SCOPED_TRACE(args.first().toStdString());
    const Result r = run(args);
    EXPECT_EQ(r.code, 3) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("the instrument went away")) << r.err.toStdString();
    EXPECT_EQ(files(), QStringList());
  }
}

TEST_F(Cli, ADanglingLinkAtTheOutputIsNotWrittenThroughWithoutForce) {
  // Makes out.csv a link to a file that does not exist. A plain existence test follows the link
  // and answers no, so a command relying on that alone would create elsewhere.csv through it.
  ASSERT_TRUE(QFile::link(path("elsewhere.csv"), path("out.csv")));
  const Result r = run({"download", "--simulate=" + kFixture, "-o", "out.csv"});
  EXPECT_EQ(r.code, 4);
  EXPECT_TRUE(r.err.contains("out.csv exists; give --force to replace it")) << r.err.toStdString();
  EXPECT_FALSE(QFile::exists(path("elsewhere.csv")));
  EXPECT_EQ(QFile::symLinkTarget(path("out.csv")), path("elsewhere.csv"));
}

TEST_F(Cli, TheTimeOutRestartsWithEveryReport) {
  // 32 packets and the count reply, each 100 ms late: more than three times the time-out in all.
  const Result r =
      run({"download", "--simulate=" + kFixture, "--sim-fault=slow:100", "--timeout", "1", "-o", "out.csv"});
  // A time-out measured over the whole transfer of about 3.3 seconds would end this run with 3.
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(readAll(path("out.csv")), golden("golden_open.csv"));
}

// The OUT lines of a trace, their command and argument bytes.
QStringList commandsSent(const QString& trace) {
  // Splits each trace line at single spaces: field 1 is the direction and fields 3 to 10 are the
  // eight bytes kept, joined by spaces again. They therefore compare directly with kStart and
  // kStop. A trace that cannot be read gives an empty list.
  QStringList out;
  for (const QString& l : QString::fromLatin1(readAll(trace)).split('\n', Qt::SkipEmptyParts))
    if (l.section(' ', 1, 1) == QLatin1String("OUT")) out << l.section(' ', 3, 10);
  return out;
}
// The eight bytes that begin online work, in the form commandsSent() returns. The command that
// ends it, below, has the same first four bytes and differs in the last four.
const QString kStart = QStringLiteral("f0 da ff ff 00 00 00 00");
const QString kStop = QStringLiteral("f0 da ff ff ff ff ff ff");

TEST_F(Cli, MonitorPrintsALinePerFrameAndASignalStopsTheInstrument) {
  // Ctrl-C is monitor's normal end; a kill or a logout ends it as it ends any command.
  const struct { int sig, code; } rows[] = {{SIGINT, 0}, {SIGTERM, 143}, {SIGHUP, 129}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.sig);
    QProcess p;
    const QString trace = path("trace.txt");
    // Each row checks the first command, the last one and the number of stops, so a trace from the
    // row before must not be there.
    QFile::remove(trace);
    setUp(p, {"monitor", "--simulate", "--trace=" + trace});
    ASSERT_TRUE(p.waitForStarted());
    // The answer to the start command is the first frame; the simulated
    // instrument starts in warm-up.
    QByteArray out;
    while (!out.contains('\n') && p.waitForReadyRead(30000)) out += p.readAllStandardOutput();
    EXPECT_TRUE(out.startsWith("warm-up  timer=")) << out.toStdString();
    signalChild(p, r.sig);
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), r.code);
    const QStringList sent = commandsSent(trace);
    // first() and last() need a list that is not empty, so the size is asserted before they are
    // called. The checks after it require the stop to be sent exactly once and nothing to follow
    // it.
    ASSERT_GE(sent.size(), 2);
    EXPECT_EQ(sent.first(), kStart);
    EXPECT_EQ(sent.last(), kStop);
    EXPECT_EQ(sent.count(kStop), 1);
  }
  EXPECT_TRUE(run({"monitor", "--help"}).out.contains("exits with 128 + the signal's number (143, 129)"));
}

// The message panel's texts repeat what the lines say: only frame lines go
// out, and only errors to standard error. A trace that could not be written
// makes an end by Ctrl-C exit 4.
TEST_F(Cli, MonitorPrintsOnlyFrameLinesAndExits4WhenItsTraceFails) {
  // The second trace cannot be written at all, yet monitor has to keep printing frames: three
  // lines are awaited in both rows. The failure shows as one message on standard error and in the
  // exit code at the end.
  const struct {
    QString trace;
    int code;
    QString err;
  } rows[] = {
      {path("trace.txt"), 0, {}},
      {QStringLiteral("/dev/full"), 4,
       QStringLiteral("phylomet-cli: cannot write the trace /dev/full: No space left on device; tracing stopped\n")},
  };
  const QRegularExpression frameLine(QStringLiteral("^(warm-up|calibration|open-path|closed-path|stage) .*=.*$"));
  for (const auto& r : rows) {
    SCOPED_TRACE(r.trace.toStdString());
    QProcess p;
    setUp(p, {"monitor", "--simulate", "--trace=" + r.trace});
    ASSERT_TRUE(p.waitForStarted());
    QByteArray out;
    while (out.count('\n') < 3 && p.waitForReadyRead(30000)) out += p.readAllStandardOutput();
    signalChild(p, SIGINT);
    ASSERT_TRUE(p.waitForFinished(30000));
    // Frames may still arrive between the end of the loop and the child's exit. They are collected
    // too, so every line printed is held against the pattern.
    out += p.readAllStandardOutput();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), r.code);
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardError()), r.err);
    const QStringList lines = QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
    EXPECT_GE(lines.size(), 3);
    for (const QString& l : lines) EXPECT_TRUE(frameLine.match(l).hasMatch()) << l.toStdString();
  }
}

TEST_F(Cli, MonitorEndsWithAnErrorWhenTheInstrumentRefusesOrFallsSilent) {
  // An earlier --csv file is replaced only once online work is under way.
  QFile earlier(path("m.csv"));
  ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
  earlier.write("earlier rows\n");
  earlier.close();
  Result r =
      run({"monitor", "--simulate", "--sim-fault=elsewhere", "--trace=" + path("a.txt"), "--csv", "m.csv", "--force"});
  EXPECT_EQ(r.code, 3);
  EXPECT_EQ(readAll(path("m.csv")), "earlier rows\n");
  // Replacing m.csv goes through a temporary file with ".phylomet-" in its name; a failed start
  // must not leave one behind.
  EXPECT_FALSE(files().join(' ').contains(".phylomet-")) << files().join(' ').toStdString();
  EXPECT_TRUE(r.err.contains(
      QStringLiteral("Going online failed: start online work while the instrument shows its warm-up screen.")))
      << r.err.toStdString();
  // Not in online mode: it is not told to stop.
  EXPECT_EQ(commandsSent(path("a.txt")), QStringList{kStart});

  // The instrument is silent from the start here, but the start command has gone out and was not
  // refused. That is the difference from the case above, where kStart is the only command in the
  // trace.
  r = run({"monitor", "--simulate", "--sim-fault=stall", "--timeout", "0.2", "--trace=" + path("b.txt")});
  EXPECT_EQ(r.code, 3);
  EXPECT_TRUE(r.err.contains("stopped answering")) << r.err.toStdString();
  // Online work was started: the stop goes out before the exit.
  EXPECT_EQ(commandsSent(path("b.txt")).last(), kStop);
}

TEST_F(Cli, EveryHelpListsTheExitCodes) {
  const QStringList helps[] = {
      {"--help"},         {"help"},          {"list", "--help"},    {"download", "--help"},
      {"help", "decode"}, {"monitor", "-h"}, {"library", "--help"}, {"help", "library", "raw"}};
  for (const QStringList& args : helps) {
    SCOPED_TRACE(args.join(' ').toStdString());
    const Result r = run(args);
    EXPECT_EQ(r.code, 0);
    for (const char* code : {"  0  done", "  1  wrong usage", "  2  no instrument", "  3  the instrument stopped",
                             "  4  the output could not be written"})
      EXPECT_TRUE(r.out.contains(code)) << code;
  }
  EXPECT_TRUE(run({"download", "--help"}).out.contains("--force"));
}

}  // namespace

namespace {

// check_workbook.py's verdict on a workbook against the CSV of the same
// command: empty when it holds; "skip: ..." without python3 and openpyxl.
QString workbookAgainst(const QString& book, const QString& sheet, const QString& csv) {
  if (QStringLiteral(PHYLOMET_PYTHON3).isEmpty()) return QStringLiteral("skip: no python3 on this platform");
  QProcess p;
  p.start(QStringLiteral(PHYLOMET_PYTHON3),
          {QStringLiteral(PHYLOMET_TEST_DATA "/../workbook/check_workbook.py"), book, sheet + '=' + csv});
  if (!p.waitForStarted()) return QStringLiteral("skip: python3 is not installed");
  p.waitForFinished(120000);
  const QString out = QString::fromUtf8(p.readAllStandardOutput());
  // Exit code 77 is the script's way of saying that it could not check. It has to be handled
  // before the line below, which turns every other non-zero code into a failure text; an empty
  // string means the workbook holds.
  if (p.exitCode() == 77) return QStringLiteral("skip: ") + out;
  return p.exitCode() == 0 ? QString() : out + QStringLiteral("(exit %1)").arg(p.exitCode());
}

}  // namespace

// --format xlsx on each command that writes a table: the workbook holds what
// the same command's UTF-8 CSV holds; the default name ends in .xlsx.
TEST_F(Cli, EachTableCommandWritesItsCsvAsAWorkbook) {
  const QString day = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
  const QString library = QStringLiteral("--library=") + path("l.sqlite");
  // Fills the library that the last row reads, so it has to come before the loop. The library is
  // named explicitly and lies in the working folder, apart from the one under home.
  ASSERT_EQ(run({"library", "import", library, kFixture}).code, 0);
  const struct {
    const char* what;
    QStringList csv, xlsx;  // the command's CSV run and its workbook run
    const char* book;       // the workbook's file
    const char* sheet;      // '#': its number formats held against the CSV's decimals too
  } cases[] = {
      {"download",
       {"download", "--simulate", "--no-library", "-o", "d.csv", "--encoding", "utf-8"},
       {"download", "--simulate", "--no-library", "-o", "d.xlsx", "--format", "xlsx"},
       "d.xlsx",
       "Open path#"},
      {"decode, the default name",
       {"decode", kFixture, "--mode", "closed", "-o", "c.csv", "--encoding", "utf-8"},
       {"decode", kFixture, "--mode", "closed", "--format=xlsx"},
       nullptr,
       "Closed path#"},
      {"fit",
       {"fit", "--simulate", "-o", "f.csv"},
       {"fit", "--simulate", "-o", "f.xlsx", "--format", "xlsx"},
       "f.xlsx",
       "Fits"},
      {"library records",
       {"library", "records", library, "-o", "r.csv", "--encoding", "utf-8"},
       {"library", "records", library, "-o", "r.xlsx", "--format", "xlsx"},
       "r.xlsx",
       "Open path#"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Result r = run(c.csv);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    r = run(c.xlsx);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QString book = c.book ? path(c.book) : path("GH_C_") + day + QStringLiteral(".xlsx");
    ASSERT_TRUE(QFile::exists(book));
    // The CSV's name is taken from the row's own arguments, as the one that follows "-o": d.csv
    // for the download row. Every CSV argument list must therefore give -o and its value as two
    // separate arguments.
    const QString csv = dir.filePath(c.csv[c.csv.indexOf(QStringLiteral("-o")) + 1]);
    const QString verdict = workbookAgainst(book, QString::fromUtf8(c.sheet), csv);
    // GTEST_SKIP returns from the whole test. It is reached after both commands of the row have
    // succeeded, so their exit codes and the workbook's name are checked even where Python is
    // lacking.
    if (verdict.startsWith(QStringLiteral("skip: "))) GTEST_SKIP() << verdict.toStdString();
    EXPECT_TRUE(verdict.isEmpty()) << verdict.toStdString();
  }
  EXPECT_EQ(run({"decode", kFixture, "--format", "ods"}).code, 1) << "csv or xlsx only";
}

// diagnose: the report on standard output, or in a file kept unless forced.
TEST_F(Cli, DiagnoseWritesTheReportToStandardOutputOrAFile) {
  const QStringList headings = {"== Program and system ==", "== HID devices ==", "== Instrument node ==",
                                "== udev rule ==",          "== User ==",        "== Diagnostic log",
                                "== Exchange trace"};
  // Each search starts where the previous heading was found, so the headings must be present and
  // also in this order. The last two are given without their closing signs and match whatever
  // follows them on the line.
  auto hasEverySection = [&](const QByteArray& report) {
    qsizetype at = 0;
    for (const QString& h : headings) {
      at = report.indexOf(h.toUtf8(), at);
      if (at < 0) return false;
    }
    return report.startsWith("Phylomet diagnostic report, ") && report.contains("\nPhylomet: " PHYLOMET_VERSION "\n");
  };
  const Result shown = run({"diagnose"});
  // Diagnose succeeds on a machine without an instrument, where list exits with 2: a report is
  // wanted most when nothing is found.
  EXPECT_EQ(shown.code, 0) << shown.err.toStdString();
  EXPECT_TRUE(hasEverySection(shown.out)) << shown.out.constData();

  const Result saved = run({"diagnose", "-o", "report.txt"});
  EXPECT_EQ(saved.code, 0) << saved.err.toStdString();
  EXPECT_TRUE(saved.out.isEmpty());
  EXPECT_TRUE(hasEverySection(readAll(path("report.txt"))));

  QFile::remove(path("report.txt"));
  {
    // The inner block closes the file, and so writes "keep" to disk, before the next child looks
    // at it.
    QFile f(path("report.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep");
  }
  const Result refused = run({"diagnose", "-o", "report.txt"});
  EXPECT_EQ(refused.code, 4);
  EXPECT_EQ(readAll(path("report.txt")), "keep");
  EXPECT_EQ(run({"diagnose", "-o", "report.txt", "--force"}).code, 0);
  EXPECT_TRUE(hasEverySection(readAll(path("report.txt"))));
  // After a refusal and a forced replacement the report is the only file, so neither run left a
  // temporary one.
  EXPECT_EQ(files(), QStringList{"report.txt"});

  // An option that belongs to other commands is wrong usage here, even though it is valid for
  // library.
  EXPECT_EQ(run({"diagnose", "--library=" + path("x.sqlite")}).code, 1);
}
