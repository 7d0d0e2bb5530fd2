#include "session/frame_csv.h"
#include "common/output_file.h"

#include "common/number_format.h"

#include <QString>
#include <cmath>

namespace session {

using online::Field;

namespace {

struct Column {
  const char* header;  // UTF-8
  common::Pattern pattern;
  bool whole;  // a whole number, as the page shows it
};

// In the order of online::Field.
const Column kColumns[online::kFieldCount] = {
    {"计时(s)", {}, true},
    {"空气流量(L/min)", common::kP0_00, false},
    {"叶室容积(L)", common::kP0_00, false},
    {"叶面积(cm2)", common::kP0_00, false},
    {"大气压强(bar)", common::kP0_000, false},
    {"PAR(umol/(m2s))", {}, true},
    {"空气温度(℃)", common::kP0_0, false},
    {"叶片温度(℃)", common::kP0_0, false},
    {"CO2A(ppm)", {}, true},
    {"CO2B(ppm)", {}, true},
    {"RHA(%)", common::kP0_0, false},
    {"RHB(%)", common::kP0_0, false},
    {"Pn(umol/(m2s))", common::kP0_00, false},
    {"Tr(mmol/(m2s))", common::kP0_00, false},
    {"Gs(mmol/(m2s))", common::kP0_00, false},
    {"Ci(ppm)", common::kP0_0, false},
};

const QByteArray kPoint = QByteArrayLiteral(".");

}  // namespace

QByteArray frameCsvHead() {
  QByteArray out = QByteArrayLiteral("\xEF\xBB\xBF");
  out += "时间(s),阶段,文件名";
  for (const Column& c : kColumns) {
    out += ',';
    out += c.header;
  }
  out += "\r\n";
  return out;
}

void appendFrameCsvRow(QByteArray& out, const online::LiveFrame& frame) {
  common::appendPattern(out, frame.seconds, common::kP0_000, kPoint);
  out += ',';
  common::appendUnsigned(out, frame.stage());
  out += ',';
  download::appendCsvCell(out, frame.fileName.toUtf8());
  for (int i = 0; i < online::kFieldCount; ++i) {
    out += ',';
    const auto v = frame.value(Field(i));
    if (!v) continue;
    if (kColumns[i].whole) common::appendUnsigned(out, uint64_t(std::llround(*v)));
    else common::appendPattern(out, *v, kColumns[i].pattern, kPoint);
  }
  out += "\r\n";
}

common::Failure saveFrameCsv(const online::SessionLog& log, const QByteArray& path) {
  return common::saveFile(path, [&log](const std::function<bool(const char*, qsizetype)>& sink) {
    QByteArray chunk = frameCsvHead();
    for (const online::LiveFrame& f : log.frames()) {
      appendFrameCsvRow(chunk, f);
      if (chunk.size() >= (1 << 20)) {
        if (!sink(chunk.constData(), chunk.size())) return false;
        chunk.clear();
      }
    }
    return sink(chunk.constData(), chunk.size());
  });
}

}  // namespace session
