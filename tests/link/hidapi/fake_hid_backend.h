// A stand-in for hidapi: devices the test attaches, reports it feeds to a
// node, reads that wait on a condition instead of a USB endpoint.
#pragma once

#include "link/hidapi/hid_backend.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <vector>
#ifndef _WIN32
#include <pthread.h>
#endif

namespace fake_hid {

using Report = std::vector<uint8_t>;

// Shared by the test thread and the fake connections on reader threads. A
// waiting read sleeps in poll on its connection's pipe, as hidapi sleeps in
// poll on the node: a signal aimed at the reader ends it the same way.
struct Wire {
  // Wakes every waiting read and every test waiting on changed; under mutex.
  void poke();

  std::mutex mutex;
  std::condition_variable changed;
  std::map<std::string, std::deque<Report>> pending;  // input reports per node
  std::map<std::string, int> idleReaders;             // readers waiting with nothing to read
  std::map<std::string, int> readsInProgress;
  std::set<std::string> failed;                 // node gone: reads fail
  std::map<std::string, int> interruptedReads;  // ended by a signal
  std::map<std::string, int> timedOutReads;     // ended by their time-out
  std::vector<Report> written;
  int writeLimit = -1;    // when set, a write takes at most this many bytes
  std::set<int> pokeFds;  // write ends of the waiting reads' pipes
#ifndef _WIN32
  std::map<std::string, pthread_t> readerThread;  // the thread of the node's latest read
#endif
  int openConnections = 0;
  bool closedDuringRead = false;
};

class FakeBackend : public ilink::hidapi::HidBackend {
 public:
  FakeBackend();

  std::vector<ilink::HidDeviceInfo> enumerate() override { return devices; }
  std::unique_ptr<ilink::hidapi::HidConnection> open(const std::string& path) override;

  // Test side.
  void attach(const std::string& path, uint16_t vid, uint16_t pid, const QString& product = {});
  void detach(const std::string& path);
  // count reports whose payload starts with the 32-bit numbers first, first+1, ...
  void feed(const std::string& path, uint32_t first, int count);
  // One report of any length, as a damaged wire would deliver it.
  void feedRaw(const std::string& path, Report report);
  // Waits until every fed report of the node has been taken by its reader and
  // the reader is back waiting (so each was queued and its wake-up posted).
  bool waitIdle(const std::string& path);
  void setFailed(const std::string& path, bool failed);

  std::vector<ilink::HidDeviceInfo> devices;
  std::set<std::string> unopenable;
  std::shared_ptr<Wire> wire;
};

// The 32-bit sequence number a fed report carries.
uint32_t sequenceOf(const uint8_t* payload);

}  // namespace fake_hid
