#include "sim/online_script.h"

#include "common/gb_text.h"

#include <QByteArray>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace sim {
namespace {

// The frame as the instrument writes it (little-endian).
namespace at {
constexpr size_t Tag = 0, Stage = 4, FileNumber = 6, FileName = 8, PAR = 16, Timer = 18, Pressure = 20, CO2A = 22,
                 CO2B = 24, RHA = 26, RHB = 28, LeafTemp = 30, AirTemp = 32, FlowOrVolume = 36, LeafArea = 40, Pn = 44,
                 Tr = 48, Gs = 52, Ci = 56;
}  // namespace at

struct Frame {
  std::array<uint8_t, 64> b{};

  void u16(size_t offset, double value) {
    const long v = std::lround(std::clamp(value, 0.0, 65535.0));
    b[offset] = uint8_t(v);
    b[offset + 1] = uint8_t(v >> 8);
  }
  void u32(size_t offset, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[offset + size_t(i)] = uint8_t(v >> (8 * i));
  }
  void f32(size_t offset, double value) {
    const float f = float(value);
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    u32(offset, bits);
  }
  void name(const QByteArray& gb) {
    std::memcpy(&b[at::FileName], gb.constData(), std::min<size_t>(8, size_t(gb.size())));
  }
};

// Deterministic noise: a value in [-1, 1] for each (seed, i), and a smooth
// curve through them, so readings drift instead of jumping.
double unitHash(uint32_t seed, int64_t i) {
  uint64_t z = (uint64_t(i) + 0x9E3779B97F4A7C15ull * (seed + 1)) * 0xBF58476D1CE4E5B9ull;
  z ^= z >> 31;
  z *= 0x94D049BB133111EBull;
  z ^= z >> 29;
  return double(z >> 11) / double(1ull << 53) * 2.0 - 1.0;
}

double drift(uint32_t seed, double x) {
  const double i = std::floor(x);
  const double f = x - i;
  const double s = f * f * (3 - 2 * f);
  const double a = unitHash(seed, int64_t(i));
  const double b = unitHash(seed, int64_t(i) + 1);
  return a + (b - a) * s;
}

constexpr double kGasConstant = 8.314;  // J/(mol K)
constexpr double kLeafAreaCm2 = 6.0;
constexpr double kFlowLPerMin = 0.50;
constexpr double kChamberL = 0.25;
constexpr int kClosedSeconds = 30;  // the closed-path measurement time

// A light-response series, one level per run.
constexpr double kLightLevels[] = {1200, 1500, 800, 2000, 500, 200};

// Saturation vapour pressure in kPa at c degrees Celsius.
double saturationKPa(double c) { return 0.61121 * std::exp(17.502 * c / (240.97 + c)); }

// Net photosynthesis of a C3 leaf: a non-rectangular hyperbola with dark respiration.
double netPhotosynthesis(double par) {
  const double phi = 0.05, pmax = 21.0, theta = 0.7, rd = 1.0;
  const double s = phi * par + pmax;
  return (s - std::sqrt(s * s - 4 * theta * phi * par * pmax)) / (2 * theta) - rd;
}

// Stomatal conductance to water vapour, mol/(m2 s); stomata open with light.
double conductance(double par) { return 0.08 + 0.2 * par / (par + 300); }

// What the instrument senses around t seconds since the start command.
struct Air {
  double pressureBar, airC, leafC, co2Ref, rhRef;
};

Air airAt(double t, double par) {
  Air a;
  a.pressureBar = 1.005 + 0.0015 * drift(1, t / 30);
  a.airC = 25.0 + 0.6 * drift(2, t / 40) + 0.08 * drift(3, t / 3);
  a.leafC = a.airC + 0.4 + 0.8 * par / 2000 + 0.1 * drift(4, t / 5);
  a.co2Ref = 400 + 0.3 * drift(5, t / 150) + 0.1 * drift(6, t / 2);  // the supply is buffered
  a.rhRef = 42 + 1.0 * drift(7, t / 90) + 0.15 * drift(8, t / 4);
  return a;
}

// Mole fraction of water vapour at relative humidity rh (%).
double waterFraction(double rh, double c, double bar) { return rh / 100 * saturationKPa(c) / (bar * 100); }
double relativeHumidity(double w, double c, double bar) { return w * bar * 100 / saturationKPa(c) * 100; }

struct Results {
  double pn, tr, gs, ci;
};

// Open path: the leaf draws CO2 down and adds water to the air flowing over it.
struct OpenPath {
  Air air;
  double co2Out, rhOut;
  Results r;
};

OpenPath openPath(double t, double par, double settled, int run) {
  OpenPath o;
  o.air = airAt(t, par);
  const Air& a = o.air;
  const double area = kLeafAreaCm2 * 1e-4;
  const double molarFlow = a.pressureBar * 1e5 * (kFlowLPerMin / 60000) / (kGasConstant * (a.airC + 273.15));
  const double pn = netPhotosynthesis(par) * (1 + 0.03 * unitHash(20, run));
  const double gs = conductance(par) * (1 + 0.05 * unitHash(21, run));
  const double s = area / molarFlow;
  const double wRef = waterFraction(a.rhRef, a.airC, a.pressureBar);
  const double wLeaf = saturationKPa(a.leafC) / (a.pressureBar * 100);
  const double e = gs * (wLeaf - wRef) / (1 + gs * s);
  // After the light step the leaf and the chamber air take about half a minute to settle.
  o.co2Out = a.co2Ref - pn * s * settled + 0.2 * drift(9, t / 1.5);
  o.rhOut = relativeHumidity(wRef + e * s * settled, a.airC, a.pressureBar) + 0.15 * drift(10, t / 2);
  o.r = {pn, e * 1000, gs * 1000, a.co2Ref - pn * s - 1.6 * pn / gs};
  return o;
}

// Closed path: the sealed chamber loses CO2 and gains water while the timer runs.
struct ClosedPath {
  Air air;
  double co2Start, co2Now, rhStart, rhNow;
  Results r;
};

ClosedPath closedPath(double tStart, double seconds, double par, int run) {
  ClosedPath c;
  const Air start = airAt(tStart, par);
  c.air = airAt(tStart + seconds, par);
  const double area = kLeafAreaCm2 * 1e-4;
  const double moles = start.pressureBar * 1e5 * (kChamberL / 1000) / (kGasConstant * (start.airC + 273.15));
  const double pn = netPhotosynthesis(par) * (1 + 0.03 * unitHash(22, run));
  const double gs = conductance(par) * (1 + 0.05 * unitHash(23, run));
  const double w0 = waterFraction(start.rhRef + 3, start.airC, start.pressureBar);
  const double wLeaf = saturationKPa(start.leafC) / (start.pressureBar * 100);
  auto water = [&](double s) { return wLeaf - (wLeaf - w0) * std::exp(-gs * area / moles * s); };
  const double ppmPerSecond = pn * area / moles;
  c.co2Start = start.co2Ref;
  c.co2Now = start.co2Ref - ppmPerSecond * seconds + 0.6 * drift(11, (tStart + seconds) / 1.5);
  c.rhStart = relativeHumidity(w0, start.airC, start.pressureBar);
  c.rhNow = relativeHumidity(water(seconds), c.air.airC, c.air.pressureBar);
  const double tr = (water(kClosedSeconds) - w0) * moles / (area * kClosedSeconds);
  const double co2Mean = start.co2Ref - ppmPerSecond * kClosedSeconds / 2;
  c.r = {pn, tr * 1000, gs * 1000, co2Mean - 1.6 * pn / gs};
  return c;
}

void warmUp(Frame& f, double local) {
  f.u16(at::Stage, 2);
  f.u16(at::Timer, std::floor(local));
}

void calibration(Frame& f, double t, double local) {
  f.u16(at::Stage, 10);
  if (local < OnlineScript::kCalibrationRead - OnlineScript::kCalibration) return;  // instructions: timer 0
  const int s = int(local - (OnlineScript::kCalibrationRead - OnlineScript::kCalibration)) + 1;
  double co2;
  if (s <= 10) {
    // Zero: soda lime scrubs the analyser cell.
    co2 = 395 * std::exp(-0.8 * (s - 1)) + 0.6 * drift(12, t / 2);
  } else {
    // Span: the known gas of 1000 ppm fills the cell.
    co2 = 1000 * (1 - std::exp(-0.7 * (s - 11))) + 1.5 * drift(13, t / 2);
  }
  co2 = std::max(0.0, co2);
  f.u16(at::Timer, s);
  f.u16(at::CO2B, co2);
  f.u16(at::CO2A, 3010 * std::exp(-co2 / 3000) + 2 * drift(14, t / 1.5));  // the raw detector signal
}

void setUp(Frame& f, bool open, double par) {
  f.u16(at::Stage, open ? 4 : 7);
  f.name(open ? QByteArrayLiteral("LEAF") : common::toGb(QStringLiteral("玉米")));
  f.f32(at::FlowOrVolume, open ? kFlowLPerMin : kChamberL);
  f.f32(at::LeafArea, kLeafAreaCm2);
  f.u16(at::PAR, par);
}

void gasCommon(Frame& f, const Air& a, double t, double par, int fileNumber, double flowOrVolume) {
  f.u16(at::FileNumber, fileNumber);
  f.f32(at::FlowOrVolume, flowOrVolume);
  f.f32(at::LeafArea, kLeafAreaCm2);
  f.u16(at::Pressure, a.pressureBar * 1000);
  f.u16(at::PAR, par + 3 * drift(15, t / 2));
  f.u16(at::AirTemp, a.airC * 10);
}

void results(Frame& f, bool open, const Results& r) {
  f.u16(at::Stage, open ? 6 : 9);
  f.f32(at::Pn, r.pn);
  f.f32(at::Tr, r.tr);
  f.f32(at::Gs, r.gs);
  f.f32(at::Ci, r.ci);
}

}  // namespace

std::array<uint8_t, 64> OnlineScript::frameAt(double t) const {
  Frame f;
  f.u32(at::Tag, 0xFFFFDAF0);
  t = std::floor(std::max(0.0, t));  // one reading a second
  const int run = int(t / kRunSeconds);
  const double local = t - run * kRunSeconds;
  const double runStart = run * kRunSeconds;
  const double par = kLightLevels[run % int(std::size(kLightLevels))];
  const int fileNumber = run + 1;

  if (local < kCalibration) {
    warmUp(f, local - kWarmUp);
  } else if (local < kOpenSetUp) {
    calibration(f, t, local - kCalibration);
  } else if (local < kOpenGas) {
    setUp(f, true, par);
  } else if (local < kOpenResults) {
    const OpenPath o = openPath(t, par, 1 - std::exp(-(local - kOpenGas) / 6), run);
    f.u16(at::Stage, 5);
    gasCommon(f, o.air, t, par, fileNumber, kFlowLPerMin + 0.004 * drift(16, t / 3));
    f.u16(at::LeafTemp, o.air.leafC * 10);
    f.u16(at::CO2A, o.air.co2Ref);
    f.u16(at::CO2B, o.co2Out);
    f.u16(at::RHA, o.air.rhRef * 10);
    f.u16(at::RHB, o.rhOut * 10);
  } else if (local < kClosedSetUp) {
    results(f, true, openPath(runStart + kOpenResults - 1, par, 1, run).r);
  } else if (local < kClosedGas) {
    setUp(f, false, par);
  } else if (local < kClosedResults) {
    const double seconds = std::min<double>(local - kClosedGas, kClosedSeconds);
    const ClosedPath c = closedPath(runStart + kClosedGas, seconds, par, run);
    f.u16(at::Stage, 8);
    gasCommon(f, c.air, t, par, fileNumber, kChamberL);
    f.u16(at::Timer, seconds);
    f.u16(at::CO2A, c.co2Start);
    // The end gas is read once the chamber has been sealed for two seconds.
    f.u16(at::CO2B, seconds < 2 ? 0.0 : c.co2Now);
    f.u16(at::RHA, c.rhStart * 10);
    f.u16(at::RHB, c.rhNow * 10);
  } else {
    results(f, false, closedPath(runStart + kClosedGas, kClosedSeconds, par, run).r);
  }
  return f.b;
}

}  // namespace sim
