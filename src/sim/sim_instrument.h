// The simulated instrument: the far end of the wire, written from the
// protocol. It holds a memory image, answers the count query and block
// requests, answers online commands with live status frames on its own clock,
// keeps a log of every output report it receives, and can be told to
// misbehave.
#pragma once

#include "sim/online_script.h"

#include <QByteArray>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace sim {

using Report = std::array<uint8_t, 65>;
using Payload = std::array<uint8_t, 64>;

class SimInstrument {
 public:
  // Which screen the instrument shows; online work is accepted only in warm-up.
  enum class Screen { WarmUp, Elsewhere };

  SimInstrument();
  explicit SimInstrument(QByteArray memoryImage);

  // An output report written by the program (report ID in byte 0).
  void receive(const uint8_t* report, size_t length);
  // Where the instrument's input reports go: set by the platform it is plugged into.
  std::function<void(const Payload& payload)> send;

  // Every output report received, in order.
  const std::vector<Report>& received() const { return received_; }
  void clearReceived() { received_.clear(); }

  // Memory image: packets from offset 0, short last packet padded with 0xFF,
  // everything past the image reads as 0xFF.
  void setMemory(QByteArray image);
  const QByteArray& memory() const { return memory_; }
  uint32_t countWord() const;   // image length in 256-byte units, rounded up
  int32_t recordCount() const;  // 0x5A slots a walk over the whole image reaches
  Payload packet(uint32_t index) const;

  // Online side.
  void setScreen(Screen s) { screen_ = s; }
  Screen screen() const { return screen_; }
  bool online() const { return online_; }
  // Seconds on the instrument's clock; real time unless a test sets one.
  void setClock(std::function<double()> clock) { clock_ = std::move(clock); }
  // A clock that moves half a second with every command received, as the
  // program polls: the same polls give the same frames, whatever the real time.
  void useCommandClock() {
    setClock([this] { return 0.5 * double(received_.size()); });
  }
  double now() const;
  OnlineScript& script() { return script_; }

  // Misbehaviour that tests can ask for (download side).
  struct Faults {
    int cutBlockAfter = -1;          // answer the next block request with only this many packets
    bool stallNextAnswer = false;    // answer nothing to the next command
    int extraPacketsPerBlock = 0;    // more than 16 packets per request
    bool garbageCountReply = false;  // random-looking count reply
    bool overrideCount = false;      // answer the count query with countWordOverride/recordCountOverride
    uint32_t countWordOverride = 0;
    int32_t recordCountOverride = 0;
  };
  Faults& faults() { return faults_; }

 private:
  void answerCountQuery();
  void answerBlockRequest(uint32_t firstPacket);
  void answerOnline(uint32_t argument);
  void emit(const Payload& p) {
    if (send) send(p);
  }

  QByteArray memory_;
  std::vector<Report> received_;
  Screen screen_ = Screen::WarmUp;
  bool online_ = false;
  double onlineSince_ = 0;
  std::function<double()> clock_;
  OnlineScript script_;
  Faults faults_;
  uint32_t garbageSeed_ = 0x1234567u;
};

}  // namespace sim
