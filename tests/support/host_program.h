// The whole program for a window test: the host window over TForm1, the
// simulated instrument with its sample memory plugged in and found, keeping
// into its own library (none when the name is empty).
#pragma once

#include "app/Unit1.h"
#include "app/data_files.h"
#include "app/main_window.h"
#include "link/protocol.h"
#include "sim/sample_memory.h"
#include "sim/sim_instrument.h"
#include "sim/sim_platform.h"

#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <string>

namespace testing_support {

struct HostProgram {
  sim::SimPlatform platform;
  sim::SimInstrument instrument{sim::sampleMemory()};
  TForm1* form = new TForm1(platform);
  app::MainWindow window;
  std::string path;  // the instrument's device path

  explicit HostProgram(const QString& library = {}) : window(form, library) {
    form->session().exitAction = [] {};
    path = platform.plugInstrument(&instrument);
    window.show();
    platform.processPending();
  }
  // 数据传输 to its end.
  void download() {
    form->BtnTrans->click();
    for (int i = 0; i < 50 && form->session().link.LinkState != ilink::StateIdle; ++i) platform.processPending();
    ASSERT_TRUE(form->table().filled());
  }
  // Opens path and waits for the read off the GUI thread: whether it is shown.
  bool open(const QString& file) {
    QSignalSpy spy(&window.files(), &app::DataFiles::opened);
    if (!window.files().open(file) || !spy.wait(60000)) return false;
    return spy.first().first().toBool();
  }
};

}  // namespace testing_support
