// phylomet-cli fit as a child process: the same table from the sample memory,
// from its raw image and from its CSV; bad input with its exit code and no file.
#include "support/clean_csv.h"

#include <QDir>
#include <cstring>
#include <vector>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs the command-line program as a child process, with a temporary folder of the test's own as
// its working directory, and checks exit code, output, messages and the files left behind. run()
// collects output through pipes and runOnTerminal() through a pseudo-terminal, both handing back a
// Result; the test that signals a running child drives its own QProcess. Input comes from the
// simulated sample memory, from fixture files or from altered copies of either. Relative names in
// the arguments resolve in that folder, and path() gives the test the same file. The variable
// declared here supplies the environment for the terminal run.
extern char** environ;

namespace {

// Here code stays -1 when no child was started and is -2 when a signal ended it, so neither can
// pass for a real exit code of 0 to 255. Output is kept as bytes for exact comparison; err stays
// empty after runOnTerminal(), which leaves standard error alone.
struct Result {
  int code = -1;
  QByteArray out;
  QString err;
};

// Whether a running child has its handler for sig in place (SigCgt in
// /proc): a signal sent before that would end it the default way.
bool catches(qint64 pid, int sig) {
  // A process that is already gone has no such file, so the answer is then false.
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return false;
  // The value is a hexadecimal mask in which signal n has bit n - 1. With 4002, SIGINT (2) finds
  // bit 1 set and SIGTERM (15) finds bit 14 set.
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("SigCgt:")) return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (sig - 1)) & 1;
  return false;
}

struct FitCli : ::testing::Test {
  // The test framework builds a new fixture for each test, so no test sees another's files; the
  // folder goes when the fixture does.
  QTemporaryDir dir;
  QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }

  Result run(const QStringList& args, const QString& hook = {}) const {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A fixed locale keeps system error texts and the encoding of names the same on every machine.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // Without a hook the variable stays as inherited.
    if (!hook.isEmpty()) env.insert(QStringLiteral("PHYLOMET_TEST_HOOK"), hook);
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir.path());
    p.start(QStringLiteral(PHYLOMET_CLI), args);
    // EXPECT and not ASSERT, because a fatal check can only return from a void function.
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2, p.readAllStandardOutput(),
            QString::fromUtf8(p.readAllStandardError())};
  }
  // The program with its standard output on a terminal: a pseudo-terminal in
  // raw mode, so the bytes arrive as written.
  Result runOnTerminal(const QStringList& args) const {
    // This vector owns the bytes that argv points into, so it is filled completely before the
    // first pointer is taken. All of the arguments, environment and folder name are prepared
    // before fork(), which leaves the child only plain system calls to make.
    std::vector<QByteArray> argBytes{PHYLOMET_CLI};
    for (const QString& a : args) argBytes.push_back(a.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& a : argBytes) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Our LC_ALL goes in first and the loop skips an inherited one, so the child sees the variable
    // exactly once.
    QByteArray locale("LC_ALL=C.UTF-8");
    std::vector<char*> envp{locale.data()};
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "LC_ALL=", 7) != 0) envp.push_back(*e);
    envp.push_back(nullptr);
    const QByteArray where = QFile::encodeName(dir.path());

    // With output processing on, the terminal would turn each \n into \r\n and the comparisons
    // would see bytes the program never wrote.
    termios raw{};
    cfmakeraw(&raw);
    int master = -1, slave = -1;
    // The default Result has code -1, which fails the caller's check of the exit code.
    if (openpty(&master, &slave, nullptr, &raw, nullptr) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
      // The child leaves through _exit, so it neither runs the test program's exit handlers nor
      // flushes its buffers a second time. 126 tells a folder that could not be entered from 127,
      // a program that could not be started.
      if (::chdir(where.constData()) != 0) _exit(126);
      ::dup2(slave, STDOUT_FILENO);
      ::close(master);
      ::close(slave);
      ::execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    ::close(slave);
    Result r;
    char buf[4096];
    // The parent's own copy of the slave has to be closed before this loop, or the read would
    // never end. Reading comes before waitpid() because a child with more output than the terminal
    // buffers would block, and both would wait for each other.
    for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;) r.out.append(buf, n);  // EIO once it is closed
    ::close(master);
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    return r;
  }
  // Replaces the file's content; the bytes are flushed when f goes out of scope, before a later
  // run() reads them. A failed open ends only this helper, not the test that called it.
  void write(const char* name, const QByteArray& bytes) const {
    QFile f(path(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
};

// The simulated memory, read directly, is the reference; the same memory saved as a raw image must
// give identical bytes for each model. The closed-path table and the file written with -o are
// checked once, with the default model.
TEST_F(FitCli, TheSampleMemoryItsImageAndEveryModelGiveOneRowPerCurve) {
  ASSERT_EQ(run({"download", "--simulate", "--raw", path("s.bin"), "-o", path("s.csv"), "-q"}).code, 0);
  for (const char* model : {"nrh", "rh", "exp", "ye"}) {
    SCOPED_TRACE(model);
    const Result sim = run({"fit", "--simulate", "--model", model});
    ASSERT_EQ(sim.code, 0) << sim.err.toStdString();
    const QList<QByteArray> lines = sim.out.split('\n');
    ASSERT_EQ(lines.size(), 5);  // header, three open-path curves, the final newline
    // The first columns as they always were; the added ones after them.
    EXPECT_TRUE(lines[0].startsWith(
        "name,mode,model,n,Amax,Amax_se,phi,phi_se,theta,theta_se,Rd,Rd_se,LCP,LSP,Ik,R2,RSE,status,beta,"))
        << lines[0].constData();
    EXPECT_TRUE(lines[1].startsWith(QByteArray("LEAF,open,") + model + ",8,")) << lines[1].constData();
    EXPECT_TRUE(lines[3].startsWith(QByteArray("杨树,open,") + model + ",8,")) << lines[3].constData();
    // Column 17 is status, counting name as 0. value() gives an empty cell for a short row, so the
    // check fails instead of reading past the end.
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(lines[i].split(',').value(17), "ok") << lines[i].constData();
    EXPECT_EQ(run({"fit", "s.bin", "--model", model}).out, sim.out) << "the image gives the same table";
  }
  const Result closed = run({"fit", "--simulate", "--mode", "closed"});
  // The leading newline ties the match to the start of a row.
  EXPECT_TRUE(closed.out.contains("\nA1,closed,nrh,5,")) << closed.out.constData();

  ASSERT_EQ(run({"fit", "--simulate", "-o", "fit.csv"}).code, 0);
  QFile f(path("fit.csv"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), run({"fit", "--simulate"}).out);
}

// Splits at every comma and knows no quoting, so it suits only rows whose names hold no comma.
QList<QByteArray> cells(const QByteArray& line) { return line.split(','); }

// Every model per curve with its intervals, then only each curve's best.
TEST_F(FitCli, AllModelsWithIntervalsAndTheBestOfEach) {
  const Result all = run({"fit", "--simulate", "--model", "all", "--ci"});
  ASSERT_EQ(all.code, 0) << all.err.toStdString();
  QList<QByteArray> lines = all.out.split('\n');
  ASSERT_EQ(lines.size(), 14);  // header, three curves by four models, the final newline
  const QList<QByteArray> header = cells(lines[0]);
  // Finds a column by its header name, so the checks below don't depend on positions; a name not
  // in the header gives -1.
  const auto col = [&](const char* name) { return int(header.indexOf(name)); };
  ASSERT_EQ(header.size(), 49);
  const char* const models[] = {"nrh", "rh", "exp", "ye"};
  // Each model's parameters with both ends of their interval, and none for those it lacks.
  const std::vector<std::vector<const char*>> params = {
      {"Amax", "phi", "theta", "Rd"}, {"Amax", "phi", "Rd"}, {"Amax", "phi", "Rd"}, {"phi", "Rd", "beta", "gamma"}};
  QList<QByteArray> bests;
  for (int curve = 0; curve < 3; ++curve) {
    int best = -1;
    for (int m = 0; m < 4; ++m) {
      const QList<QByteArray> c = cells(lines[1 + curve * 4 + m]);
      SCOPED_TRACE(lines[1 + curve * 4 + m].toStdString());
      ASSERT_EQ(c.size(), 49);
      EXPECT_EQ(c[2], models[m]);
      EXPECT_EQ(c[17], "ok");
      for (const char* p : {"Amax", "phi", "theta", "Rd", "beta", "gamma"}) {
        // The names are compared as text, since equal literals need not share an address.
        const bool has = std::find_if(params[m].begin(), params[m].end(),
                                      [&](const char* q) { return std::strcmp(p, q) == 0; }) != params[m].end();
        const QByteArray lo = c[col((QByteArray(p) + "_lo").constData())],
                         hi = c[col((QByteArray(p) + "_hi").constData())];
        EXPECT_EQ(!lo.isEmpty() && !hi.isEmpty(), has) << p;
        if (has) {
          // The interval must enclose the estimate strictly; an end equal to it fails.
          EXPECT_LT(lo.toDouble(), c[col(p)].toDouble()) << p;
          EXPECT_GT(hi.toDouble(), c[col(p)].toDouble()) << p;
        }
      }
      EXPECT_FALSE(c[col("AICc")].isEmpty());
      // The best row's difference is the exact text 0 and every other row's must be above 0. A tie
      // fails, and so does an empty cell, which reads as 0.
      if (c[col("best")] == "yes") {
        EXPECT_EQ(best, -1) << "one best per curve";
        best = m;
        EXPECT_EQ(c[col("dAICc")], "0");
      } else {
        EXPECT_GT(c[col("dAICc")].toDouble(), 0);
      }
    }
    // Fatal, because best is used as an index on the next line.
    ASSERT_GE(best, 0);
    bests.append(lines[1 + curve * 4 + best]);
  }
  // best: those rows only, intervals and all.
  const Result best = run({"fit", "--simulate", "--model", "best", "--ci"});
  ASSERT_EQ(best.code, 0);
  lines = best.out.split('\n');
  ASSERT_EQ(lines.size(), 5);
  // Whole rows are compared, so choosing the best model must not change a single byte of its row.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(lines[1 + i], bests[i]);
  // Without --ci the interval columns are there and empty.
  const QList<QByteArray> plain = cells(run({"fit", "--simulate", "--model", "ye"}).out.split('\n')[1]);
  // Takes the interval columns as one unbroken run, using positions from the earlier header; the
  // header must therefore be the same with and without --ci.
  for (int k = col("Amax_lo"); k <= col("gamma_hi"); ++k) EXPECT_TRUE(plain[k].isEmpty()) << header[k].constData();
}

// Fits the sample from its GB2312 table and from a UTF-8 copy of it, and holds both against the
// fit of the memory itself.
TEST_F(FitCli, TheCsvOfTheSampleGivesTheSameCurvesAndEstimates) {
  ASSERT_EQ(run({"download", "--simulate", "-o", path("s.csv"), "-q"}).code, 0);
  ASSERT_EQ(run({"decode", "s.csv", "--encoding", "utf-8", "-o", "u.csv"}).code, 0);
  for (const char* input : {"s.csv", "u.csv"}) {
    SCOPED_TRACE(input);
    const Result sim = run({"fit", "--simulate"}), csv = run({"fit", input});
    ASSERT_EQ(csv.code, 0) << csv.err.toStdString();
    const QList<QByteArray> a = sim.out.split('\n'), b = csv.out.split('\n');
    ASSERT_EQ(a.size(), b.size());
    // Starts after the header and stops before the empty piece that follows the final newline.
    for (qsizetype i = 1; i + 1 < a.size(); ++i) {
      const QList<QByteArray> x = cells(a[i]), y = cells(b[i]);
      ASSERT_EQ(x.size(), y.size());
      for (int c : {0, 1, 2, 3, 17}) EXPECT_EQ(x[c], y[c]) << "name, mode, model, n and status";
      // Columns 4 to 16, Amax to RSE, are numbers. The tolerance is relative: an estimate of 20
      // may be off by 0.00002, while a 0 must be met exactly.
      for (int c = 4; c < 17; ++c) {
        // An empty cell would read as 0 and so match a real 0; emptiness is compared by itself.
        if (x[c].isEmpty()) {
          EXPECT_TRUE(y[c].isEmpty());
          continue;
        }
        const double u = x[c].toDouble(), v = y[c].toDouble();
        EXPECT_NEAR(v, u, 1e-6 * std::abs(u)) << "column " << c << " of " << a[i].constData();
      }
    }
  }
  // The UTF-8 table converts back to the very bytes of the GB2312 one.
  ASSERT_EQ(run({"decode", "u.csv", "-o", "back.csv"}).code, 0);
  QFile a(path("s.csv")), b(path("back.csv"));
  ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
  EXPECT_EQ(b.readAll(), a.readAll());
  // Asking for the other kind of table is an error, not an empty result.
  const Result wrong = run({"decode", "u.csv", "--mode", "closed", "-o", "c.csv"});
  EXPECT_EQ(wrong.code, 1);
  EXPECT_TRUE(wrong.err.contains("holds the open-path table")) << wrong.err.toStdString();
}

// Names that would recolour the terminal, set its title or overwrite a line.
TEST_F(FitCli, NamesReachATerminalEscapedAndFilesAndPipesExact) {
  ASSERT_EQ(run({"download", "--simulate", "-o", "s.csv", "-q"}).code, 0);
  QFile sample(path("s.csv"));
  ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
  QList<QByteArray> lines = sample.readAll().split('\n');
  ASSERT_GT(lines.size(), 4);
  // The carriage return sits inside quotes, which makes it part of the name and not of a line end.
  const QByteArray cells[] = {"\x1b[31mRED0001", "\x1b]0;owned\x07T0001", "\"A\rB0001\""};
  // Only the first cell is replaced: the rest is kept from its comma on, including the \r that
  // splitting at \n leaves at the end.
  for (int i = 0; i < 3; ++i) lines[i + 1] = cells[i] + lines[i + 1].mid(lines[i + 1].indexOf(','));
  write("control_names.csv", lines.join('\n'));

  // The expected pieces stop before the digits 0001, because decode prints the full name while fit
  // names the curve without its number. One piece thus serves both commands.
  const QByteArray shown[] = {"\\x1b[31mRED", "\\x1b]0;owned\\x07T", "\"A\\x0dB"};
  const QByteArray exact[] = {"\x1b[31mRED", "\x1b]0;owned\x07T", "\"A\rB"};
  const struct {
    const char* where;
    QStringList args;
    bool terminal;
    const QByteArray* names;
  } cases[] = {
      {"fit to a terminal", {"fit", "control_names.csv"}, true, shown},
      {"decode to a terminal", {"decode", "control_names.csv", "-o", "-", "--encoding", "utf-8"}, true, shown},
      {"fit to a pipe", {"fit", "control_names.csv"}, false, exact},
      {"decode to a pipe", {"decode", "control_names.csv", "-o", "-"}, false, exact},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    const Result r = c.terminal ? runOnTerminal(c.args) : run(c.args);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(r.out.contains(c.names[i])) << r.out.toStdString();
    if (c.terminal) {
      // Checks the whole output, so a control byte that slips through beside its escaped form is
      // caught too.
      EXPECT_FALSE(r.out.contains('\x1b'));
      EXPECT_FALSE(r.out.contains('\x07'));
    }
  }
  ASSERT_EQ(run({"fit", "control_names.csv", "-o", "fit.csv"}).code, 0);
  // A workbook is no text: a terminal gets none, a pipe gets its bytes.
  Result book = runOnTerminal({"fit", "control_names.csv", "--format", "xlsx"});
  // The refusal must come before the first byte is written, hence the empty output.
  EXPECT_EQ(book.code, 1);
  EXPECT_TRUE(book.out.isEmpty()) << book.out.toStdString();
  book = run({"fit", "control_names.csv", "--format", "xlsx"});
  EXPECT_EQ(book.code, 0) << book.err.toStdString();
  EXPECT_TRUE(book.out.startsWith("PK\x03\x04")) << "a zip container";
  QFile fit(path("fit.csv"));
  ASSERT_TRUE(fit.open(QIODevice::ReadOnly));
  const QByteArray bytes = fit.readAll();
  for (const QByteArray& n : exact) EXPECT_TRUE(bytes.contains(n)) << "a file gets the exact bytes";
}

// The fit's last step, its table taking its place: a signal before it ends
// the command with 128 + its number and no file, a failed write with 4.
TEST_F(FitCli, AnInterruptedOrFailedLastStepHasItsExitCodeAndNoFile) {
  // A table of many copies of the sample's curves (40 MB) takes seconds to read and fit.
  ASSERT_EQ(run({"download", "--simulate", "-o", "s.csv", "-q"}).code, 0);
  QFile sample(path("s.csv"));
  ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
  const QByteArray one = sample.readAll();
  // The table is closed and removed because every case below ends by checking that the command's
  // folder holds no file at all.
  sample.close();
  QFile::remove(path("s.csv"));
  const qsizetype firstEnd = one.indexOf("\r\n") + 2;
  // The search starts before the final \r\n. In a table of 100 bytes that pair is at 98 and 99 and
  // the search begins at 97, so it finds the end of the last line but one; 2 more is where the
  // last line starts.
  const qsizetype lastStart = one.lastIndexOf("\r\n", one.size() - 3) + 2;
  QByteArray big = one.left(firstEnd);
  while (big.size() < 40000000) big += one.mid(firstEnd, lastStart - firstEnd);
  big += one.mid(lastStart);
  // In a folder of its own: the command's folder holds only what it writes.
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("in")));
  const QString input = path("in/big.csv");
  {
    // The inner scope closes the file, so all of it is on disk before a child opens it.
    QFile f(input);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(big);
  }
  const struct {
    const char* what;
    QStringList args;
    const char* hook;  // PHYLOMET_TEST_HOOK: SIGTERM raised there
    int killAfterMs;   // SIGINT from outside while it reads and fits; 0: none
    // A signal gives 143 for SIGTERM and 130 for SIGINT. The program has to return these itself:
    // the exit status is checked to be a normal one, not death by the signal.
    int code;
    const char* message;
  } cases[] = {
      {"a signal while the table is written",
       {"fit", "--simulate", "-o", "fit.csv"},
       "mid-write",
       0,
       128 + SIGTERM,
       "interrupted; nothing written"},
      {"Ctrl-C during the fit",
       {"fit", input, "-o", "fit.csv"},
       nullptr,
       300,
       128 + SIGINT,
       "interrupted; nothing written"},
      {"a full disk",
       {"fit", "--simulate", "-o", "/dev/full"},
       nullptr,
       0,
       4,
       "cannot write /dev/full: No space left on device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    if (c.hook) env.insert(QStringLiteral("PHYLOMET_TEST_HOOK"), QLatin1String(c.hook));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir.path());
    p.start(QStringLiteral(PHYLOMET_CLI), c.args);
    if (c.killAfterMs) {
      ASSERT_TRUE(p.waitForStarted());
      // Waits at most 500 times 10 ms, about 5 seconds, for the handler to be in place.
      for (int i = 0; i < 500 && p.state() == QProcess::Running && !catches(p.processId(), SIGINT); ++i)
        QThread::msleep(10);
      // Here running out of time is the success: the child must still be at work after the delay,
      // or the signal would test nothing.
      ASSERT_FALSE(p.waitForFinished(c.killAfterMs)) << "done before the signal";
      ::kill(pid_t(p.processId()), SIGINT);
    }
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), c.code);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // All of standard error is compared, so a second message or a repeated one fails.
    EXPECT_EQ(err, QStringLiteral("phylomet-cli: %1\n").arg(QLatin1String(c.message))) << "one line, once";
    // Hidden files count, which would reveal a temporary with a leading dot; the folder with the
    // input does not, as only files are listed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList()) << "no file, no temporary";
  }
}

// Each case gives a bad argument, input or output and expects a piece of the message that names
// the problem. The cases share one folder, so o.csv must be absent after every one of them.
TEST_F(FitCli, BadInputGivesItsExitCodeAndNoFile) {
  write("garbage.bin", QByteArrayLiteral("\x01\x02 not an image"));
  write("empty.bin", {});
  write("keep.csv", "keep");
  write("header.csv", "name,time\r\n1,2\r\n");
  const struct {
    const char* what;
    QStringList args;
    // 1 stands for an argument or input that cannot be used, 4 for an output that may not be
    // written.
    int code;
    const char* message;
  } cases[] = {
      {"missing file", {"fit", "missing.bin", "-o", "o.csv"}, 1, "cannot read missing.bin"},
      {"garbage", {"fit", "garbage.bin", "-o", "o.csv"}, 1, "no records"},
      {"a table with a wrong header", {"decode", "header.csv", "-o", "o.csv"}, 1, "no records"},
      {"unknown encoding", {"decode", "keep.csv", "--encoding", "latin1", "-o", "o.csv"}, 1, "--encoding takes"},
      {"empty", {"fit", "empty.bin", "-o", "o.csv"}, 1, "no records"},
      {"a folder", {"fit", ".", "-o", "o.csv"}, 1, "cannot read"},
      {"unknown model",
       {"fit", "--simulate", "--model", "hyper", "-o", "o.csv"},
       1,
       "--model takes nrh, rh, exp, ye, all or best, not 'hyper'"},
      {"empty model",
       {"fit", "--simulate", "--model=", "-o", "o.csv"},
       1,
       "--model takes nrh, rh, exp, ye, all or best, not ''"},
      {"model in capitals", {"fit", "--simulate", "--model", "ALL", "-o", "o.csv"}, 1, "not 'ALL'"},
      {"two models", {"fit", "--simulate", "--model", "nrh,ye", "-o", "o.csv"}, 1, "not 'nrh,ye'"},
      {"model without a value", {"fit", "--simulate", "-o", "o.csv", "--model"}, 1, "--model"},
      {"intervals with a value", {"fit", "--simulate", "--ci=yes", "-o", "o.csv"}, 1, "--ci"},
      {"unknown grouping",
       {"fit", "--simulate", "--group", "day", "-o", "o.csv"},
       1,
       "--group takes name or name-day, not 'day'"},
      {"empty grouping", {"fit", "--simulate", "--group=", "-o", "o.csv"}, 1, "--group takes name or name-day, not ''"},
      {"grouping without a value", {"fit", "--simulate", "-o", "o.csv", "--group"}, 1, "--group"},
      {"no file", {"fit", "-o", "o.csv"}, 1, "fit takes one file"},
      {"existing output", {"fit", "--simulate", "-o", "keep.csv"}, 4, "exists; give --force"},
      {"input is the output", {"fit", "keep.csv", "-o", "./keep.csv", "--force"}, 1, "name the same file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Result r = run(c.args);
    EXPECT_EQ(r.code, c.code) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QLatin1String(c.message))) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(path("o.csv")));
  }
  // Two cases aimed at this file: one without --force, and one with it where the output is the
  // input spelled another way. Its content must have outlived both.
  QFile keep(path("keep.csv"));
  ASSERT_TRUE(keep.open(QIODevice::ReadOnly));
  EXPECT_EQ(keep.readAll(), "keep");
}

// An unreadable fixture gives empty bytes and no failure of its own; the checks in the calling
// test have to notice.
QByteArray fixture(const char* name) {
  QFile f(QStringLiteral(PHYLOMET_TEST_DATA "/../download/") + QLatin1String(name));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A .csv name is a table, another file an image only when a record is found
// in it; a file with no record is no success, one with lines left out is
// done in part.
TEST_F(FitCli, WhatAFileHoldsDecidesItsExitCode) {
  const QByteArray gb = fixture("golden_open.csv");
  const QByteArray header = gb.left(gb.indexOf("\r\n") + 2);
  write("z.csv", "Zebra,notes\nhello\n");
  write("aa.bin", QByteArray(100, '\xAA'));
  write("mark.bin", "Z" + QByteArray(40, '\x01'));
  write("image.csv", fixture("fixture_memory.bin"));
  write("header.csv", header);
  // The replacement works on a copy, as the cases below need the fixture unchanged. A date that
  // cannot be read costs the table this one line.
  write("partial.csv", QByteArray(gb).replace("LEAF0002,2024/06/18", "LEAF0002,yesterday"));
  write("partial.txt", QByteArray(gb).replace("LEAF0002,2024/06/18", "LEAF0002,yesterday"));
  const struct {
    const char* what;
    const char* file;
    int code;
    const char* message;
  } cases[] = {
      {"a table starting with the record mark", "z.csv", 1, "no records"},
      {"100 bytes of 0xAA", "aa.bin", 1, "neither a memory image nor a table"},
      {"a mark without a record", "mark.bin", 1, "neither a memory image nor a table"},
      {"an image named .csv", "image.csv", 1, "no records"},
      {"a header without rows", "header.csv", 1, "no records"},
      {"a table with a line left out", "partial.csv", 5, "1 of 3 lines left out"},
      {"the same under another name", "partial.txt", 5, "line 3 left out"},
  };
  for (const auto& c : cases) {
    for (const char* command : {"decode", "fit"}) {
      SCOPED_TRACE(std::string(c.what) + " " + command);
      const Result r = run({command, c.file, "-o", "o.csv"});
      EXPECT_EQ(r.code, c.code) << r.err.toStdString();
      EXPECT_TRUE(r.err.contains(QLatin1String(c.message))) << r.err.toStdString();
      // Code 5 is the only one here that comes with a file.
      EXPECT_EQ(QFile::exists(path("o.csv")), c.code == 5);
      // Without this the next command would find its output already there and be refused, and the
      // check above could see an old file.
      QFile::remove(path("o.csv"));
    }
  }
  // What was read is written.
  ASSERT_EQ(run({"decode", "partial.csv", "-o", "o.csv"}).code, 5);
  QFile o(path("o.csv"));
  ASSERT_TRUE(o.open(QIODevice::ReadOnly));
  // The expected table is the fixture without the line of LEAF0002, cut from its first byte
  // through its \r\n.
  EXPECT_EQ(o.readAll(), QByteArray(gb).remove(gb.indexOf("LEAF0002"), gb.indexOf("\r\n", gb.indexOf("LEAF0002")) + 2 -
                                                                           gb.indexOf("LEAF0002")));
}

// --group name-day: a name measured on two days is two curves, each with its
// day; by name (the default, or said) one, without a day. The last two
// columns are day and left_out.
TEST_F(FitCli, GroupedByNameAndDay) {
  const QByteArray gb = fixture("golden_open.csv");
  // The fixture has three rows, two of them for LEAF. Moving the second to the next day gives
  // three curves by name and day, but two by name.
  write("days.csv", QByteArray(gb).replace("LEAF0002,2024/06/18", "LEAF0002,2024/06/19"));
  const Result byDay = run({"fit", "days.csv", "--group", "name-day"});
  ASSERT_EQ(byDay.code, 0) << byDay.err.toStdString();
  const QList<QByteArray> lines = byDay.out.split('\n');
  ASSERT_EQ(lines.size(), 5) << byDay.out.constData();
  EXPECT_TRUE(lines[0].endsWith(",gamma_hi,day,left_out")) << lines[0].constData();
  const QByteArray want[] = {"LEAF,2024-06-18,", "LEAF,2024-06-19,", "杨树,2024-06-18,"};
  for (int i = 0; i < 3; ++i) {
    const QList<QByteArray> c = cells(lines[1 + i]);
    ASSERT_EQ(c.size(), 49) << lines[1 + i].constData();
    // The trailing comma in the expected text comes from left_out being empty.
    EXPECT_EQ(c[0] + ',' + c[47] + ',' + c[48], want[i]);
  }
  for (const QStringList& args : {QStringList{"fit", "days.csv"}, QStringList{"fit", "days.csv", "--group", "name"}}) {
    const Result byName = run(args);
    ASSERT_EQ(byName.code, 0) << byName.err.toStdString();
    const QList<QByteArray> named = byName.out.split('\n');
    ASSERT_EQ(named.size(), 4) << byName.out.constData();
    EXPECT_TRUE(named[1].startsWith("LEAF,open,nrh,2,")) << named[1].constData();
    // Both of the last two cells, day and left_out, are empty.
    EXPECT_TRUE(named[1].endsWith(",,")) << named[1].constData();
  }
}

TEST_F(FitCli, AUtf8TableKeepsItsNamesAndAGb2312SaveSaysWhatItCannotHold) {
  write("intl.csv", fixture("utf8_intl.csv"));
  const Result same = run({"decode", "intl.csv", "--encoding", "utf-8", "-o", "-"});
  EXPECT_EQ(same.code, 0) << same.err.toStdString();
  // The fixture's first three bytes, its UTF-8 byte order mark, are dropped before the text is
  // turned into the expected table.
  EXPECT_EQ(same.out, testing_support::cleanCsvOf(QString::fromUtf8(fixture("utf8_intl.csv").mid(3))));
  const Result gb = run({"decode", "intl.csv", "-o", "-"});
  // Characters lost to the encoding bring a warning that names the cells, not an error code.
  EXPECT_EQ(gb.code, 0) << gb.err.toStdString();
  EXPECT_TRUE(
      gb.err.contains(QStringLiteral("4 cells hold text that GB2312 cannot hold, written with '?' for it: "
                                     "Blattä0001, Blattä0002, Blattö0001, Blattö0002")))
      << gb.err.toStdString();
  const Result fit = run({"fit", "intl.csv"});
  EXPECT_EQ(fit.code, 0) << fit.err.toStdString();
  EXPECT_TRUE(fit.out.contains("\nBlattä,") && fit.out.contains("\nBlattö,")) << "two curves:\n" << fit.out.constData();
}

TEST_F(FitCli, ASignalEndsTheReadingOfATable) {
  const QByteArray gb = fixture("golden_open.csv");
  const qsizetype rowFrom = gb.indexOf("\r\n") + 2;
  const QByteArray row = gb.mid(rowFrom, gb.indexOf("\r\n", rowFrom) + 2 - rowFrom);
  // The signal comes as the rows begin; the bad line at the end is never reached.
  write("big.csv", gb.left(rowFrom) + row.repeated(10000) + "bad\r\n");
  for (const char* command : {"decode", "fit"}) {
    SCOPED_TRACE(command);
    const Result r = run({command, "big.csv", "-o", "o.csv"}, QStringLiteral("csv-rows"));
    // 128 + 15 = 143, the code of a command ended by SIGTERM.
    EXPECT_EQ(r.code, 128 + SIGTERM) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("left out")) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(path("o.csv")));
  }
}

}  // namespace
