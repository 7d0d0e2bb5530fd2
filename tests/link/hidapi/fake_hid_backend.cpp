/*
 * Plays hidapi for the tests with queues in memory. FakeBackend and its connections share one
 * Wire, and its mutex guards the traffic between the test thread and the reader threads. The test
 * queues reports or marks a node failed and then calls poke(), which wakes sleeping reads through
 * their pipes and waiting tests through the condition variable. A read takes one report, or ends
 * by failure, signal or time-out, and counts how it ended where a test may ask. The device list
 * and the unopenable set are not under that mutex.
 */
#include "fake_hid_backend.h"

#include "link/protocol.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

namespace fake_hid {
namespace {

// One open node. It holds the Wire by shared_ptr, so it can outlive the backend that opened it.
class FakeConnection : public ilink::hidapi::HidConnection {
 public:
  FakeConnection(std::shared_ptr<Wire> wire, std::string path) : wire_(std::move(wire)), path_(std::move(path)) {
    std::lock_guard lock(wire_->mutex);
    ++wire_->openConnections;
#ifndef _WIN32
    // Non-blocking, so draining the pipe ends when it is empty and poke() cannot hang on a full
    // one.
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) == 0) wire_->pokeFds.insert(pipe_[1]);
#endif
  }
  ~FakeConnection() override {
    std::lock_guard lock(wire_->mutex);
    // A read drops the mutex while it sleeps, so the count can be above zero here. The tests check
    // the flag to prove that a reader was out of its read before the close.
    if (wire_->readsInProgress[path_] > 0) wire_->closedDuringRead = true;
    --wire_->openConnections;
#ifndef _WIN32
    // Taken off the list before the descriptors are closed, under the mutex poke() needs, so no
    // poke writes to a closed or reused descriptor.
    wire_->pokeFds.erase(pipe_[1]);
    ::close(pipe_[0]);
    ::close(pipe_[1]);
#endif
  }

  int write(const uint8_t* report, size_t length) override {
    std::lock_guard lock(wire_->mutex);
    if (wire_->failed.count(path_)) return -1;
    // With a limit of 64, a 65-byte report is recorded as 64 bytes and 64 is returned, as a short
    // write would be.
    if (wire_->writeLimit >= 0) length = std::min(length, size_t(wire_->writeLimit));
    wire_->written.emplace_back(report, report + length);
    return int(length);
  }

  int readTimeout(uint8_t* buffer, size_t length, int timeoutMs) override {
    std::unique_lock lock(wire_->mutex);
    ++wire_->readsInProgress[path_];
#ifndef _WIN32
    wire_->readerThread[path_] = pthread_self();
#endif
    // The reference stays valid while the mutex is released, because inserting into a std::map
    // does not move its elements.
    auto& queue = wire_->pending[path_];
    auto ready = [&] { return wire_->failed.count(path_) || !queue.empty(); };
    bool interrupted = false;
    if (!ready()) {
      ++wire_->idleReaders[path_];
      // Wakes waitIdle(), which waits for this reader to have nothing left to read.
      wire_->changed.notify_all();
      interrupted = waitReady(lock, timeoutMs, ready);
      --wire_->idleReaders[path_];
    }
    int n = 0;
    if (interrupted) {
      n = kReadInterrupted;
      ++wire_->interruptedReads[path_];
    } else if (wire_->failed.count(path_)) {
      // Failure is tested before the queue, so reports still queued on a failed node are not
      // handed out.
      n = -1;
    } else if (!queue.empty()) {
      const Report r = queue.front();
      queue.pop_front();
      // The whole report leaves the queue even if the buffer is shorter; the rest is dropped.
      n = int(std::min(length, r.size()));
      std::memcpy(buffer, r.data(), size_t(n));
    } else {
      ++wire_->timedOutReads[path_];
    }
    --wire_->readsInProgress[path_];
    return n;
  }

 private:
  // Sleeps until ready() or the time-out; true when a signal ended the sleep.
  template <typename Ready>
  bool waitReady(std::unique_lock<std::mutex>& lock, int timeoutMs, Ready ready) {
    // One fixed deadline, so wake-ups that bring nothing do not lengthen the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
#ifdef _WIN32
    wire_->changed.wait_until(lock, deadline, ready);
    return false;
#else
    while (!ready()) {
      char drop[64];
      // Old wake-up bytes are removed before the last ready() check, with the mutex held. A poke
      // after that check leaves a new byte, so poll returns at once and no wake-up is lost.
      while (::read(pipe_[0], drop, sizeof drop) > 0) {
      }
      if (ready()) break;
      // Rounded up: 0.4 ms left becomes 1 ms. Rounded down it would be 0, and the read would end
      // early.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd fd{pipe_[0], POLLIN, 0};
      lock.unlock();
      const int r = ::poll(&fd, 1, int(left.count()));
      // Saved before locking, which may change errno.
      const int err = errno;
      lock.lock();
      if (r < 0 && err == EINTR) return true;
    }
    return false;
#endif
  }

  std::shared_ptr<Wire> wire_;
  std::string path_;
#ifndef _WIN32
  int pipe_[2] = {-1, -1};
#endif
};

}  // namespace

void Wire::poke() {
#ifndef _WIN32
  for (int fd : pokeFds) {
    // The result does not matter: a full pipe already holds bytes that wake the reader.
    [[maybe_unused]] auto n = ::write(fd, "", 1);
  }
#endif
  changed.notify_all();
}

FakeBackend::FakeBackend() : wire(std::make_shared<Wire>()) {}

std::unique_ptr<ilink::hidapi::HidConnection> FakeBackend::open(const std::string& path) {
  if (unopenable.count(path)) return nullptr;
  if (std::none_of(devices.begin(), devices.end(), [&](auto& d) { return d.path == path; })) return nullptr;
  return std::make_unique<FakeConnection>(wire, path);
}

void FakeBackend::attach(const std::string& path, uint16_t vid, uint16_t pid, const QString& product) {
  ilink::HidDeviceInfo info;
  info.path = path;
  info.VendorID = vid;
  info.ProductID = pid;
  info.product = product;
  devices.push_back(info);
}

void FakeBackend::detach(const std::string& path) {
  // Removes duplicate entries of the path too. Connections already open stay open, and their reads
  // fail only after setFailed().
  std::erase_if(devices, [&](auto& d) { return d.path == path; });
}

void FakeBackend::feed(const std::string& path, uint32_t first, int count) {
  std::lock_guard lock(wire->mutex);
  // feed(path, 100, 3) queues reports numbered 100, 101 and 102, so a test can spot a lost,
  // doubled or misplaced one.
  for (int i = 0; i < count; ++i) {
    Report r(ilink::kPayloadSize, 0);
    ilink::writeU32(r.data(), first + uint32_t(i));
    r[ilink::kPayloadSize - 1] = 0xA5;  // the last payload byte must arrive too
    wire->pending[path].push_back(std::move(r));
  }
  wire->poke();
}

void FakeBackend::feedRaw(const std::string& path, Report report) {
  std::lock_guard lock(wire->mutex);
  wire->pending[path].push_back(std::move(report));
  wire->poke();
}

bool FakeBackend::waitIdle(const std::string& path) {
  // The wait releases the mutex, so the reader can go on taking reports meanwhile.
  std::unique_lock lock(wire->mutex);
  // A guard against a hung test, not a timing: the reader gets there in microseconds.
  return wire->changed.wait_for(lock, std::chrono::seconds(10),
                                [&] { return wire->pending[path].empty() && wire->idleReaders[path] > 0; });
}

void FakeBackend::setFailed(const std::string& path, bool failed) {
  std::lock_guard lock(wire->mutex);
  if (failed) wire->failed.insert(path);
  else wire->failed.erase(path);
  wire->poke();
}

uint32_t sequenceOf(const uint8_t* payload) { return ilink::readU32(payload); }

}  // namespace fake_hid
