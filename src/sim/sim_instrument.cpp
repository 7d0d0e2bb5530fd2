/*
 * Plays the device side of the protocol: receive() logs an output report, splits it into a command
 * and an argument, and answers through send before it returns. Download answers are worked out
 * from memory_ at each request, online answers from script_ and the seconds since the last start.
 * faults_ is consulted on the way; the one-shot faults clear themselves when they strike, the
 * others hold until changed.
 */
#include "sim/sim_instrument.h"

#include "link/protocol.h"
#include "sim/sample_memory.h"

#include "common/log_categories.h"

#include <chrono>
#include <cstring>

namespace sim {

using namespace ilink;

SimInstrument::SimInstrument() : SimInstrument(sampleMemory()) {}

SimInstrument::SimInstrument(QByteArray memoryImage) : memory_(std::move(memoryImage)) {}

void SimInstrument::setMemory(QByteArray image) { memory_ = std::move(image); }

double SimInstrument::now() const {
  if (clock_) return clock_();
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The built-in image has 39 records and 4 skip blocks, 39 * 64 + 4 * 256 = 3520 bytes, so (3520 +
// 255) / 256 gives 14.
uint32_t SimInstrument::countWord() const { return uint32_t((memory_.size() + 255) / 256); }

int32_t SimInstrument::recordCount() const {
  // Same slot walk as the program's, over the whole image, whatever the flags.
  const auto* b = reinterpret_cast<const uint8_t*>(memory_.constData());
  const qsizetype n = memory_.size();
  qsizetype at = 0;
  int32_t records = 0;
  while (at < n) {
    uint8_t mark = b[at];
    if (mark != 0x5A && mark != 0xA5 && mark != 0xAA) break;
    if (mark == 0xA5 || mark == 0xAA) {
      at += 256;
      if (at >= n) break;
      mark = b[at];
    }
    // A second skip block in a row fails this test and goes round the loop again; so does an
    // unknown mark, which ends the walk there.
    if (mark == 0x5A) {
      ++records;
      at += 64;
    }
  }
  return records;
}

Payload SimInstrument::packet(uint32_t index) const {
  Payload p;
  p.fill(0xFF);
  const qsizetype start = qsizetype(index) * 64;
  if (start < memory_.size()) {
    const qsizetype len = std::min<qsizetype>(64, memory_.size() - start);
    std::memcpy(p.data(), memory_.constData() + start, size_t(len));
  }
  return p;
}

void SimInstrument::receive(const uint8_t* report, size_t length) {
  Report r{};
  std::memcpy(r.data(), report, std::min(length, r.size()));
  // Logged before the stall check, so an unanswered command still appears in received() and still
  // moves the command clock.
  received_.push_back(r);
  if (faults_.stallNextAnswer) {
    faults_.stallNextAnswer = false;
    qCDebug(common::lcSim) << "fault: command" << readU32(&r[1]) << "left unanswered";
    return;
  }
  const uint32_t code = readU32(&r[1]);
  const uint32_t arg = readU32(&r[5]);
  if (code == CmdQueryCount) {
    answerCountQuery();
  } else if (code == CmdReadBlock) {
    answerBlockRequest(arg);
  } else if (code == CmdOnline) {
    answerOnline(arg);
  }
}

void SimInstrument::answerCountQuery() {
  Payload p{};
  if (faults_.garbageCountReply) {
    faults_.garbageCountReply = false;
    qCDebug(common::lcSim) << "fault: the count reply is garbage";
    for (auto& b : p) {
      garbageSeed_ = garbageSeed_ * 1664525u + 1013904223u;
      b = uint8_t(garbageSeed_ >> 24);
    }
  } else {
    const uint32_t words = faults_.overrideCount ? faults_.countWordOverride : countWord();
    const uint32_t records = faults_.overrideCount ? uint32_t(faults_.recordCountOverride) : uint32_t(recordCount());
    writeU32(&p[0], words);
    writeU32(&p[4], records);
  }
  emit(p);
}

void SimInstrument::answerBlockRequest(uint32_t firstPacket) {
  int count = 16 + faults_.extraPacketsPerBlock;
  // A cut replaces the whole count, extra packets included; 0 sends nothing, and -1 is the off
  // state it returns to.
  if (faults_.cutBlockAfter >= 0) {
    count = faults_.cutBlockAfter;
    qCDebug(common::lcSim) << "fault: block at packet" << firstPacket << "cut after" << count << "packets";
    faults_.cutBlockAfter = -1;
  }
  for (int i = 0; i < count; ++i) emit(packet(firstPacket + uint32_t(i)));
}

void SimInstrument::answerOnline(uint32_t argument) {
  if (argument == OnlineArgStop) {
    // The stop is answered with one last frame; then the instrument leaves online mode.
    if (online_) emit(script_.frameAt(now() - onlineSince_));
    online_ = false;
    return;
  }
  if (argument == OnlineArgStart && screen_ == Screen::WarmUp) {
    // A start, also during a run, begins the run again on the instrument's clock.
    online_ = true;
    // With the command clock the start is already in received_: as the first command it sets 0.5,
    // and the next poll reads 1.0, half a second into the run.
    onlineSince_ = now();
  }
  if (!online_) {
    // Not started from its warm-up screen: the instrument answers, but not
    // with a status frame.
    Payload p{};
    p[0] = 0x55;
    emit(p);
    return;
  }
  emit(script_.frameAt(now() - onlineSince_));
}

}  // namespace sim
