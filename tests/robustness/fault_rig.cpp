/*
 * Drives the real window against a simulated instrument and turns user actions into single calls.
 * The simulated platform holds reports back until they are delivered: settle() delivers what is
 * pending and then the form's posted events, while startDownload() delivers a fixed number of
 * reports and leaves the download part-way. The constructor wraps the window's own device-data
 * handler, so that the packets it sees while receiving are logged for comparison with the download
 * buffer.
 */
#include "fault_rig.h"

#include "download/csv_export.h"
#include "download/stored_record.h"
#include "link/protocol.h"
#include "sim/sample_memory.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QPushButton>

namespace robustness {

// The sample memory and then a few thousand more open-path records, so that a
// download lasts longer than one drain of the platform's report queue.
QByteArray fieldDayMemory() {
  QByteArray image = sim::sampleMemory();
  const qsizetype first = image.indexOf(char(download::RecordMark));
  const QByteArray record = image.mid(first, qsizetype(download::kRecordSize));
  for (int i = 0; i < kExtraRecords; ++i) {
    QByteArray r = record;
    // Numbers run from 500 to 6499 over the 6000 extra records and are stored low byte first: 500
    // is 0x01F4, so F4 and then 01.
    const uint16_t number = uint16_t(500 + i % 9000);
    r[download::rec::FileNumber] = char(number & 0xFF);
    r[download::rec::FileNumber + 1] = char(number >> 8);
    image.append(r);
  }
  return image;
}

Rig::Rig() : instrument(fieldDayMemory()) {
  instrument.setClock([this] { return clock; });
  path = platform.plugInstrument(&instrument);
  form = std::make_unique<TForm1>(platform);
  form->session().exitAction = [] {};
  auto inner = platform.OnDeviceData;
  platform.OnDeviceData = [this, inner](ilink::HidDevice& device) {
    ilink::Link& link = form->session().link;
    // The state is read before the handler runs, because the packet that completes a download also
    // moves the link out of receiving and would otherwise go unlogged. The step from awaiting the
    // count to receiving marks a new download and empties the log.
    const int32_t before = link.LinkState;
    inner(device);
    if (before == ilink::StateReceiving)
      packetsReceived.emplace_back(reinterpret_cast<const char*>(&link.InputReport[1]), 64);
    else if (before == ilink::StateAwaitCount && link.LinkState == ilink::StateReceiving) packetsReceived.clear();
  };
  form->show();
  settle();
}

Rig::~Rig() {
  // The window goes first, while the platform, the instrument and the folder it worked with still
  // exist.
  form.reset();
  // Folders a case locked, so the temporary folder can go.
  QDirIterator it(dir.path(), QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext())
    QFile::setPermissions(it.next(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void Rig::settle() {
  platform.processPending();
  QCoreApplication::sendPostedEvents(form.get());
}

void Rig::startDownload(int packets) {
  form->BtnTrans->click();
  // The extra report is the count reply, which comes before the first packet.
  platform.deliverReports(1 + packets);
  QCoreApplication::sendPostedEvents(form.get());
}

void Rig::download() {
  form->BtnTrans->click();
  settle();
}

void Rig::tick() {
  clock += 0.5;
  form->Timer1Timer();
  settle();
}

void Rig::save(const QString& file, const std::function<void()>& beforeAccept) {
  form->runSaveDialog = [&](QFileDialog& d) {
    if (beforeAccept) beforeAccept();
    d.selectFile(file);
    return true;
  };
  form->BtnSave->click();
}

void Rig::unplugInstrument() {
  platform.unplug(path);
  settle();
}

void Rig::replugInstrument() {
  path = platform.plugInstrument(&instrument);
  settle();
}

int Rig::polls() const {
  int n = 0;
  for (const sim::Report& r : instrument.received())
    if (ilink::readU32(&r[1]) == ilink::CmdOnline && ilink::readU32(&r[5]) == ilink::OnlineArgPoll) ++n;
  return n;
}

QString Rig::message() const { return form->RichEdit1->toPlainText(); }

QString Rig::lastLine() const { return message().split(QLatin1Char('\n')).last(); }

QByteArray Rig::csv() const { return download::csvBytes(form->table()); }

const QByteArray& referenceCsv() {
  // Built once by a rig of its own, on the first call; later calls return the same bytes.
  static const QByteArray bytes = [] {
    Rig rig;
    rig.download();
    return rig.csv();
  }();
  return bytes;
}

}  // namespace robustness
