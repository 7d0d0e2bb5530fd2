// Downloads, polls, device changes and saves leave no thread and no open file
// descriptor behind: the counts are the same before and after.
#include "fault_rig.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

int entries(const char* folder) {
  return int(QDir(QString::fromLatin1(folder)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

// What each open descriptor points at.
QStringList descriptors() {
  QStringList out;
  const QDir fd(QStringLiteral("/proc/self/fd"));
  for (const QString& n : fd.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System))
    out << QFile::symLinkTarget(fd.filePath(n));
  out.removeAll(QString());  // the listing's own descriptor is gone by now
  out.sort();
  return out;
}

TEST(Leaks, DownloadsPollsAndSavesLeaveNoThreadOrDescriptorBehind) {
  robustness::Rig r;
  // One round: a download, a save, online work with polls (a keyboard plugged
  // in enables the buttons), the instrument unplugged and plugged in again.
  auto round = [&r](int n, int polls) {
    r.download();
    r.save(r.dir.filePath(QStringLiteral("t%1.csv").arg(n)));
    r.platform.plugKeyboard();
    r.settle();
    r.form->BtnOnLine->click();
    r.settle();
    for (int i = 0; i < polls; ++i) r.tick();
    r.form->BtnOnLine->click();
    r.settle();
    r.unplugInstrument();
    r.replugInstrument();
  };
  // Warm-up, so whatever Qt opens once (its MIME cache) is there before counting.
  round(0, 2);
  round(0, 2);
  const int threads = entries("/proc/self/task");
  const QStringList fds = descriptors();
  const int polls = r.polls();

  for (int n = 1; n <= 3; ++n) round(n, 100);
  EXPECT_EQ(r.polls(), polls + 300);
  EXPECT_EQ(entries("/proc/self/task"), threads);
  EXPECT_EQ(descriptors().join(QLatin1Char(' ')).toStdString(), fds.join(QLatin1Char(' ')).toStdString());
}

}  // namespace
