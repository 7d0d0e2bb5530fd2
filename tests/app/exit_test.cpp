// The ways the program ends, run as a child process: a kill or logout ends it
// like closing its window (the stop command when online, exit code 0), and an
// exception that escapes a handler is shown and the program goes on.
#include "app/Unit1.h"
#include "app/application.h"
#include "link/protocol.h"
#include "link/trace.h"
#include "sim/sim_instrument.h"
#include "sim/sim_platform.h"

#include <QFile>
#include <QPushButton>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

const char* kChildMode = "PHYLOMET_EXIT_TEST_CHILD";
std::string gSelf;

QStringList traceLines(const QString& path, const char* dir) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QStringList out;
  for (const QString& l : QString::fromLatin1(f.readAll()).split('\n', Qt::SkipEmptyParts))
    if (l.section(' ', 1, 1) == QLatin1String(dir)) out << l;
  return out;
}

int countStops(const QStringList& outLines) {
  int n = 0;
  for (const QString& l : outLines)
    if (l.section(' ', 2).startsWith("00 f0 da ff ff ff ff ff ff")) ++n;
  return n;
}

// Starts argv, waits until the file `ready` exists, sends sig, returns the exit status.
int runUntilReadyThenSignal(const std::vector<std::string>& argv, const QString& ready, int sig,
                            const std::vector<std::pair<std::string, std::string>>& env = {}) {
  pid_t pid = fork();
  if (pid == 0) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    for (auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  // Waiting here for another process to come up, not timing the program.
  for (int i = 0; i < 3000 && !QFile::exists(ready); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  kill(pid, sig);
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST(ExitAsChild, TheProgramEndsWithZeroOnEverySignalAndSendsNothingWhenOffline) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(sig);
    QTemporaryDir dir;
    const QString trace = dir.filePath("trace.txt");
    const int status =
        runUntilReadyThenSignal({PHYLOMET_BIN, "--simulate", "--trace=" + trace.toStdString()}, trace, sig);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(countStops(traceLines(trace, "OUT")), 0);
  }
}

TEST(ExitAsChild, AKillDuringOnlineWorkSendsOneStopCommand) {
  QTemporaryDir dir;
  const QString trace = dir.filePath("trace.txt");
  const QString ready = dir.filePath("ready");
  const int status =
      runUntilReadyThenSignal({gSelf}, ready, SIGTERM,
                              {{kChildMode, "online"}, {"TRACE", trace.toStdString()}, {"READY", ready.toStdString()}});
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const QStringList out = traceLines(trace, "OUT");
  EXPECT_EQ(countStops(out), 1);
  ASSERT_FALSE(out.isEmpty());
  EXPECT_EQ(countStops({out.last()}), 1) << "the stop command is the last report written";
}

// The child: the window on a simulated instrument with online work on, then
// it waits for the signal.
int childOnline() {
  int argc = 1;
  char arg0[] = "exit_test";
  char* argv[] = {arg0, nullptr};
  app::Application application(argc, argv);
  sim::SimPlatform platform;
  sim::SimInstrument instrument(QByteArray{});
  ilink::Trace trace;
  trace.open(qgetenv("TRACE").toStdString());
  TForm1 form(platform);
  form.session().link.setTrace(&trace);
  application.setOnTerminateSignal([&form] { form.FormClose(); });
  platform.plugInstrument(&instrument);
  form.show();
  platform.processPending();
  form.BtnOnLine->click();
  platform.processPending();
  if (!form.session().online.OnlineActive) return 4;
  QFile ready(QString::fromLocal8Bit(qgetenv("READY")));
  ready.open(QIODevice::WriteOnly);
  ready.close();
  application.exec();
  return 3;  // the signal must end the process before this
}

TEST(Exceptions, AnExceptionThatEscapesAHandlerIsShownAndTheLoopGoesOn) {
  int argc = 1;
  char arg0[] = "exit_test";
  char* argv[] = {arg0, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  app::Application application(argc, argv);
  QStringList shown;
  app::Application::setExceptionPresenter([&](const QString& m) { shown << m; });
  int after = 0;
  QTimer::singleShot(0, [] { throw std::runtime_error("bad handler"); });
  QTimer::singleShot(0, [] { throw 42; });
  QTimer::singleShot(0, [&] {
    ++after;
    application.quit();
  });
  application.exec();
  EXPECT_EQ(shown, QStringList({"bad handler", ""}));
  EXPECT_EQ(after, 1);
  app::Application::setExceptionPresenter(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  gSelf = argv[0];
  if (qgetenv(kChildMode) == "online") return childOnline();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
