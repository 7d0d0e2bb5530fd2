// Soak run: the real window offscreen against the simulated instrument on a
// fast clock, through 100,000 online polls and 100 full downloads (8 MiB each)
// in one process; prints resident memory, threads and open descriptors at the
// start (after a warm-up download) and at the end. Nothing here is timed.
#include "app/Unit1.h"
#include "full_buffer.h"
#include "sim/sim_instrument.h"
#include "sim/sim_platform.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QPushButton>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Defaults; "phylomet_soak DOWNLOADS POLLS" runs another mix.
constexpr int kDownloads = 100;
constexpr int kPolls = 100000;

int entries(const char* folder) {
  return int(QDir(QString::fromLatin1(folder)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

struct Figures {
  long long rssKib;
  int threads;
  int fds;
};

Figures measure() { return {bench::currentRss() / 1024, entries("/proc/self/task"), entries("/proc/self/fd")}; }

void print(const char* when, int downloads, int polls, const Figures& f) {
  std::printf("%-6s downloads %3d  polls %6d  VmRSS %7lld KiB  threads %2d  fds %2d\n", when, downloads, polls,
              f.rssKib, f.threads, f.fds);
  std::fflush(stdout);
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "soak: %s\n", what);
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  sim::SimPlatform platform;
  sim::SimInstrument instrument{bench::fullMemory()};
  double clock = 0;
  instrument.setClock([&clock] { return clock; });
  platform.plugInstrument(&instrument);
  TForm1 form(platform);
  form.session().exitAction = [] {};
  form.show();

  // What the event loop would do between two ticks: the platform's queue,
  // then every event posted meanwhile (repaints, layout, the progress bar).
  auto settle = [&] {
    platform.processPending();
    QCoreApplication::sendPostedEvents();
  };
  std::string keyboard;
  // A keyboard comes or goes: the re-enumeration enables both buttons.
  auto deviceChange = [&] {
    if (keyboard.empty()) {
      keyboard = platform.plugKeyboard();
    } else {
      platform.unplug(keyboard);
      keyboard.clear();
    }
    settle();
  };
  int polls = 0;
  int downloads = 0;
  auto download = [&] {
    if (!form.BtnTrans->isEnabled()) fail("transfer button disabled");
    form.BtnTrans->click();
    settle();
    if (form.table().gridRowCount() != bench::kFullRecords + 2) fail("download incomplete");
  };

  settle();
  download();  // warm-up
  const Figures start = measure();
  print("start", 0, 0, start);

  const int rounds = argc > 1 ? std::atoi(argv[1]) : kDownloads;
  const int pollsPerRound = (argc > 2 ? std::atoi(argv[2]) : kPolls) / std::max(rounds, 1);
  for (downloads = 0; downloads < rounds;) {
    deviceChange();
    form.BtnOnLine->click();
    settle();
    for (int i = 0; i < pollsPerRound; ++i) {
      clock += 0.5;
      form.Timer1Timer();
      settle();
      ++polls;
    }
    if (!form.session().online.OnlineActive) fail("online work ended");
    deviceChange();
    download();
    ++downloads;
    // The simulated instrument logs every command it receives (8,193 block
    // requests a download): that log is the harness's, not the program's.
    instrument.clearReceived();
    if (downloads % 10 == 0 && downloads < rounds) print("", downloads, polls, measure());
  }
  const Figures end = measure();
  print("end", downloads, polls, end);
  std::printf("VmRSS change %+lld KiB; threads %+d; fds %+d\n", end.rssKib - start.rssKib, end.threads - start.threads,
              end.fds - start.fds);
  return 0;
}
