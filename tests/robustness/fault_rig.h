// The real window with the simulated instrument for the fault scenarios and
// the leak test: drives downloads, polls and saves directly, and logs every
// packet the window received while a download was receiving.
#pragma once

#include "app/Unit1.h"
#include "sim/sim_instrument.h"
#include "sim/sim_platform.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

namespace robustness {

// Records the rig's instrument holds beyond the built-in sample.
inline constexpr int kExtraRecords = 6000;
QByteArray fieldDayMemory();

struct Rig {
  Rig();
  ~Rig();

  // Everything queued now: device changes, reports, the coalesced progress update.
  void settle();
  // Presses BtnTrans and lets the count reply and n more reports arrive.
  void startDownload(int packets);
  // Presses BtnTrans and lets the download run to its end.
  void download();
  // One poll tick, 500 ms later on the instrument's clock, and its answer.
  void tick();
  // Saves the shown table through BtnSave into path; beforeAccept runs while
  // the dialog is up.
  void save(const QString& path, const std::function<void()>& beforeAccept = {});

  void unplugInstrument();
  void replugInstrument();
  int polls() const;
  QString message() const;
  QString lastLine() const;
  // The window's table as CSV bytes.
  QByteArray csv() const;

  sim::SimPlatform platform;
  sim::SimInstrument instrument;
  double clock = 0;
  std::unique_ptr<TForm1> form;
  std::string path;
  QTemporaryDir dir;
  // Payloads received in StateReceiving since the last count reply that
  // started the packets, in order.
  std::vector<QByteArray> packetsReceived;
};

// The CSV of a clean full download of the sample memory.
const QByteArray& referenceCsv();

}  // namespace robustness
