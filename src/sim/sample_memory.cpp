#include "sim/sample_memory.h"

#include "common/read_file.h"

#include <QFile>
#include <QStringEncoder>
#include <cmath>
#include <cstring>

namespace sim {

namespace {

// Record layout as the instrument stores it (little-endian).
constexpr int kRecordSize = 64;
constexpr int kSkipBlockSize = 256;
constexpr uint8_t kOpen = 0x10, kClosed = 0x20, kExcluded = 0x08;

struct Clock {
  int year = 2024, month = 6, day = 18, hour = 9, minute = 12, second = 5;
  void advance(int seconds) {
    second += seconds;
    minute += second / 60;
    second %= 60;
    hour += minute / 60;
    minute %= 60;
  }
};

class Writer {
 public:
  QByteArray image;

  void skipBlock(uint8_t mark) {
    QByteArray b(kSkipBlockSize, char(0xFF));
    b[0] = char(mark);
    image.append(b);
  }

  // A record with the fields both modes share; the caller adds the rest.
  QByteArray record(uint8_t flags, const QByteArray& name, uint16_t number, const Clock& c) {
    QByteArray r(kRecordSize, '\0');
    r[0] = char(0x5A);
    r[1] = char(flags);
    std::memcpy(r.data() + 2, name.constData(), size_t(std::min<qsizetype>(8, name.size())));
    put16(r, 10, number);
    put16(r, 12, uint16_t(c.year));
    r[14] = char(c.month);
    r[15] = char(c.day);
    r[16] = char(c.hour);
    r[17] = char(c.minute);
    r[18] = char(c.second);
    return r;
  }

  static void put16(QByteArray& r, int at, unsigned v) {
    r[at] = char(v & 0xFF);
    r[at + 1] = char((v >> 8) & 0xFF);
  }
  static void putF(QByteArray& r, int at, float v) { std::memcpy(r.data() + at, &v, 4); }
};

struct Leaf {
  QByteArray name;
  double pmax;  // gross light-saturated rate, umol/m2/s
  double pressure;
  double area;
  double slope = 0.05;  // apparent quantum yield
  double theta = 0.7;   // curvature
  double rd = 1.0;      // dark respiration, umol/m2/s
};

// Net photosynthesis of a light-response curve: a non-rectangular hyperbola.
double lightResponse(double par, const Leaf& leaf) {
  const double a = leaf.slope * par + leaf.pmax;
  return (a - std::sqrt(a * a - 4 * leaf.theta * leaf.slope * par * leaf.pmax)) / (2 * leaf.theta) - leaf.rd;
}

// A leaf is never quite the same twice: a small deterministic scatter. The
// instrument stores Pn in whole hundredths, as its table shows it, so the
// memory image and its CSV hold the same numbers.
double scatter(double pn, uint16_t number, double par, double salt) {
  const double v = pn * (1 + 0.02 * std::sin(number * 2.3 + par * 0.013 + salt)) + 0.1 * std::sin(number * 1.1 + salt);
  return std::round(v * 100) / 100;
}

// One open-path measurement; air flow 0.50 L/min (3.7e-4 mol/s).
QByteArray openRecord(Writer& w, const Leaf& leaf, uint16_t number, const Clock& c, double par, double ta,
                      uint8_t flags = kOpen) {
  const double flowMol = 3.72e-4;
  const double pn = scatter(lightResponse(par, leaf), number, par, leaf.pmax);
  const double co2i = 402 + (number % 3);
  const double co2o = co2i - pn * leaf.area * 1e-4 / flowMol;
  const double gs = (80 + 190 * par / (par + 300)) * (1 + 0.05 * std::sin(number * 0.7 + leaf.pmax));
  const double tr = gs * 0.0135;
  const double ci = co2i - 1.6 * pn / (gs * 1e-3);
  QByteArray r = w.record(flags, leaf.name, number, c);
  r[19] = char(50);
  Writer::putF(r, 20, float(leaf.area));
  Writer::putF(r, 28, float(leaf.pressure));
  Writer::put16(r, 32, unsigned(std::lround(co2i)));
  Writer::put16(r, 34, unsigned(std::lround(co2o)));
  Writer::put16(r, 36, unsigned(std::lround(par)));
  Writer::put16(r, 40, unsigned(std::lround(450 + number % 4 * 3)));
  Writer::put16(r, 42, unsigned(std::lround(450 + tr * 30)));
  Writer::put16(r, 44, unsigned(std::lround((ta + 0.4 + par / 2000.0 * 1.2) * 10)));
  Writer::put16(r, 46, unsigned(std::lround(ta * 10)));
  Writer::putF(r, 48, float(pn));
  Writer::putF(r, 52, float(tr));
  Writer::putF(r, 56, float(gs));
  Writer::putF(r, 60, float(ci));
  return r;
}

// One closed-path measurement: 0.25 L chamber, CO2 falling over DeltaT seconds.
QByteArray closedRecord(Writer& w, const Leaf& leaf, uint16_t number, const Clock& c, double par, double ta,
                        uint16_t seconds, uint8_t flags = kClosed) {
  const double volume = 0.25;
  const double molAir = volume / 22.414 * (273.15 / (273.15 + ta)) * leaf.pressure / 1.013;
  const double pn = scatter(lightResponse(par, leaf), number, par, leaf.pmax + 0.5);
  const double start = 401 + (number % 4);
  const double drop = pn * leaf.area * 1e-4 * seconds / molAir;
  const double tr = (80 + 190 * par / (par + 300)) * 0.0135 * (1 + 0.05 * std::sin(number * 0.9));
  QByteArray r = w.record(flags, leaf.name, number, c);
  Writer::putF(r, 20, float(leaf.area));
  Writer::putF(r, 24, float(volume));
  Writer::putF(r, 28, float(leaf.pressure));
  Writer::put16(r, 32, unsigned(std::lround(start)));
  Writer::put16(r, 34, unsigned(std::lround(start - drop)));
  Writer::put16(r, 36, unsigned(std::lround(par)));
  Writer::put16(r, 38, seconds);
  Writer::put16(r, 40, unsigned(std::lround(470 + number % 5 * 2)));
  Writer::put16(r, 42, unsigned(std::lround(520 + tr * 20)));
  Writer::put16(r, 46, unsigned(std::lround(ta * 10)));
  Writer::putF(r, 48, float(pn));
  Writer::putF(r, 52, float(tr));
  return r;
}

QByteArray gbName(const QString& name) {
  QStringEncoder enc("GBK");
  return enc.isValid() ? QByteArray(enc.encode(name)) : QByteArray("PO");
}

}  // namespace

QByteArray sampleMemory() {
  Writer w;
  Clock c;
  const double kSeries[] = {2000, 1500, 1000, 500, 200, 100, 50, 0};

  // Morning: a light-response curve on a C3 leaf, open path.
  const Leaf leaf{"LEAF", 20.5, 1.005, 6.0};
  uint16_t n = 1;
  double ta = 24.6;
  for (double par : kSeries) {
    w.image.append(openRecord(w, leaf, n++, c, par, ta));
    c.advance(95);
    ta += 0.1;
  }

  // The user cleared a few measurements on the instrument: its memory keeps a
  // skip block where they were.
  w.skipBlock(0xA5);
  c.advance(600);

  // Closed path on A1, three repeats at growth light and one in the dark.
  const Leaf a1{"A1", 19.0, 1.003, 6.0};
  n = 1;
  for (double par : {1200.0, 1200.0, 1200.0, 800.0, 0.0}) {
    const uint16_t secs = par > 0 ? 60 : 90;
    w.image.append(closedRecord(w, a1, n++, c, par, ta, secs));
    c.advance(secs + 50);
  }
  // A closed-path run the user marked as failed on the instrument.
  w.image.append(closedRecord(w, a1, n++, c, 1200, ta, 60, kClosed | kExcluded));
  c.advance(110);

  w.skipBlock(0xAA);
  w.skipBlock(0xA5);
  c.hour = 11;
  c.minute = 3;

  // Maize (C4): higher rates, open path.
  const Leaf maize{"MAIZE", 38.0, 1.002, 8.0, 0.055, 0.8, 1.6};
  n = 1;
  ta = 27.8;
  for (double par : kSeries) {
    w.image.append(openRecord(w, maize, n++, c, par, ta));
    c.advance(80 + (n % 3) * 20);
    ta += 0.15;
  }
  w.image.append(openRecord(w, maize, n++, c, 1800, ta, kOpen | kExcluded));
  c.advance(90);

  w.skipBlock(0xA5);
  c.hour = 14;
  c.minute = 40;

  // Poplar leaves named on the instrument in Chinese, both paths, at a higher site.
  const Leaf poplar{gbName(QStringLiteral("杨树")), 17.0, 0.912, 5.5, 0.045, 0.75, 0.8};
  n = 1;
  ta = 30.2;
  for (double par : {1500.0, 1200.0, 1000.0, 800.0, 500.0, 300.0, 100.0, 0.0}) {
    w.image.append(openRecord(w, poplar, n++, c, par, ta));
    c.advance(70);
    w.image.append(closedRecord(w, poplar, n++, c, par, ta, 45));
    c.advance(65);
    ta -= 0.1;
  }
  return w.image;
}

common::ReadResult loadMemoryImage(const QByteArray& path) { return common::readRegularFile(path, kMaxImageBytes); }

}  // namespace sim
