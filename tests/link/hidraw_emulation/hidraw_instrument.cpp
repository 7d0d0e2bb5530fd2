// The far end of the emulated hidraw node: builds the node's sysfs entries
// (as udev and hidapi read them), listens where the preloaded kernel side
// connects, and plays the simulated instrument on every connection, exactly
// as --simulate does. Can be told to misbehave as a real wire might. Tests only.
#include "emulated_device.h"

#include "link/protocol.h"
#include "sim/sample_memory.h"
#include "sim/sim_instrument.h"

#include <QByteArray>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Options {
  std::string sysfs = "/sys";
  std::string socket;
  std::string node = "hidraw0";
  std::string serial = "PM0001";
  std::string image;    // the instrument's memory; the sample memory when empty
  std::string ready;    // created once the node can be found (or is scheduled)
  std::string journal;  // one line per output report received and per fault
  std::vector<std::string> faults;
};

// Wire faults, counted in input reports sent (from 1).
struct WireFaults {
  long unplugAfterReports = 0;
  long shortRead = 0;         // this report arrives with only half its bytes
  long reportId = 0;          // this report arrives with a report ID byte in front
  bool plugOnSignal = false;  // plugged on SIGUSR1, unplugged on SIGUSR2
};

void writeFile(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

std::string hex(unsigned v, int width) {
  char b[16];
  std::snprintf(b, sizeof b, "%0*X", width, v);
  return b;
}

// The hid device the node belongs to, under a uhid-like virtual parent (no USB
// device above it: hidapi then takes the product from HID_NAME).
struct SysfsNode {
  fs::path root, hidDir, nodeDir, classLink, busLink;
  std::string node, serial, minor;

  SysfsNode(const std::string& sysfs, std::string n, std::string s)
      : root(sysfs), node(std::move(n)), serial(std::move(s)) {
    minor = node.substr(std::min(node.size(), node.find_first_of("0123456789")));
    const std::string hidName =
        hex(hidemu::kBusUsb, 4) + ":" + hex(hidemu::kVendor, 4) + ":" + hex(hidemu::kProduct, 4) + ".0001";
    hidDir = root / "devices/virtual/misc/uhid" / hidName;
    nodeDir = hidDir / "hidraw" / node;
    classLink = root / "class/hidraw" / node;
    busLink = root / "bus/hid/devices" / hidName;
  }

  void plug() const {
    fs::create_directories(root / "class/hidraw");
    fs::create_directories(root / "class/misc");
    fs::create_directories(root / "bus/hid/devices");
    const fs::path uhid = root / "devices/virtual/misc/uhid";
    fs::create_directories(uhid);
    writeFile(uhid / "uevent", "MAJOR=10\nMINOR=239\nDEVNAME=uhid\n");
    if (!fs::is_symlink(uhid / "subsystem")) fs::create_directory_symlink("../../../../class/misc", uhid / "subsystem");

    fs::create_directories(nodeDir);
    writeFile(hidDir / "uevent", "DRIVER=hid-generic\nHID_ID=" + hex(hidemu::kBusUsb, 4) + ":" +
                                     hex(hidemu::kVendor, 8) + ":" + hex(hidemu::kProduct, 8) +
                                     "\nHID_NAME=" + hidemu::kName + "\nHID_PHYS=" + hidemu::kPhys +
                                     "\nHID_UNIQ=" + serial + "\nMODALIAS=hid:b" + hex(hidemu::kBusUsb, 4) + "g0001v" +
                                     hex(hidemu::kVendor, 8) + "p" + hex(hidemu::kProduct, 8) + "\n");
    writeFile(hidDir / "report_descriptor",
              std::string(reinterpret_cast<const char*>(hidemu::kReportDescriptor), sizeof hidemu::kReportDescriptor));
    fs::create_directory_symlink("../../../../../bus/hid", hidDir / "subsystem");

    writeFile(nodeDir / "uevent",
              "MAJOR=" + std::to_string(hidemu::kMajor) + "\nMINOR=" + minor + "\nDEVNAME=" + node + "\n");
    writeFile(nodeDir / "dev", std::to_string(hidemu::kMajor) + ":" + minor + "\n");
    fs::create_directory_symlink("../../../../../../../class/hidraw", nodeDir / "subsystem");
    fs::create_directory_symlink("../../../" + hidDir.filename().string(), nodeDir / "device");

    fs::create_directory_symlink(fs::relative(nodeDir, classLink.parent_path()), classLink);
    fs::create_directory_symlink(fs::relative(hidDir, busLink.parent_path()), busLink);
  }

  void unplug() const {
    std::error_code ec;
    fs::remove(classLink, ec);
    fs::remove(busLink, ec);
    fs::remove_all(hidDir, ec);
  }
};

class Server {
 public:
  Server(Options o, WireFaults w, sim::SimInstrument& instrument)
      : options_(std::move(o)),
        wire_(w),
        instrument_(instrument),
        node_(options_.sysfs, options_.node, options_.serial) {
    instrument_.send = [this](const sim::Payload& p) { broadcast(p); };
    if (!options_.journal.empty()) journal_ = std::fopen(options_.journal.c_str(), "w");
  }

  int run() {
    int signals = -1;
    if (wire_.plugOnSignal) {
      sigset_t set;
      sigemptyset(&set);
      sigaddset(&set, SIGUSR1);
      sigaddset(&set, SIGUSR2);
      sigprocmask(SIG_BLOCK, &set, nullptr);
      signals = signalfd(-1, &set, SFD_CLOEXEC);
      if (signals < 0) return 1;
    } else if (!plug()) {
      return 1;
    }
    if (!options_.ready.empty()) writeFile(options_.ready, "ready\n");
    for (;;) {
      std::vector<pollfd> fds;
      if (signals >= 0) fds.push_back({signals, POLLIN, 0});
      if (listener_ >= 0) fds.push_back({listener_, POLLIN, 0});
      for (int c : connections_) fds.push_back({c, POLLIN, 0});
      if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return 1;
      for (const pollfd& p : fds) {
        if (!p.revents) continue;
        if (p.fd == signals) plugOrUnplug(signals);
        else if (p.fd == listener_) accept();
        else serve(p.fd);
      }
    }
  }

 private:
  // Hot-plug at the test's word: SIGUSR1 plugs the instrument in, SIGUSR2 pulls it out.
  void plugOrUnplug(int signals) {
    signalfd_siginfo info{};
    if (::read(signals, &info, sizeof info) != ssize_t(sizeof info)) return;
    if (info.ssi_signo == SIGUSR1 && !plugged_) plug();
    else if (info.ssi_signo == SIGUSR2) unplug();
  }

  void note(const std::string& line) {
    if (!journal_) return;
    std::fprintf(journal_, "%s\n", line.c_str());
    std::fflush(journal_);
  }

  bool plug() {
    listener_ = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, options_.socket.c_str(), sizeof addr.sun_path - 1);
    ::unlink(options_.socket.c_str());
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 ||
        listen(listener_, 8) < 0) {
      std::perror("hidraw-instrument: listen");
      return false;
    }
    node_.plug();
    plugged_ = true;
    note("plugged");
    return true;
  }

  // The node goes: its sysfs entries and the node vanish, then its handles
  // read ENODEV. In that order, a handle that sees the hang-up never finds
  // the node still listed.
  void unplug() {
    if (!plugged_) return;
    plugged_ = false;
    node_.unplug();
    ::close(listener_);
    listener_ = -1;
    ::unlink(options_.socket.c_str());
    for (int c : connections_) ::close(c);
    connections_.clear();
    note("unplugged");
  }

  void accept() {
    const int c = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c >= 0) connections_.push_back(c);
  }

  void serve(int c) {
    uint8_t buf[256];
    const ssize_t n = recv(c, buf, sizeof buf, 0);
    if (n <= 0) {
      ::close(c);
      connections_.erase(std::find(connections_.begin(), connections_.end(), c));
      return;
    }
    // What the instrument gets: the 64 bytes without the report number. The
    // simulated instrument takes reports with the number in front.
    uint8_t report[ilink::kReportSize] = {};
    std::memcpy(report + 1, buf, std::min<size_t>(size_t(n), ilink::kPayloadSize));
    std::string line = "out " + std::to_string(n);
    for (ssize_t i = 0; i < std::min<ssize_t>(n, 9); ++i) line += " " + hex(buf[i], 2);
    note(line);
    instrument_.receive(report, ilink::kReportSize);
  }

  // Every open handle gets every input report; a handle whose queue is full
  // loses the report, as hidraw drops reports nobody reads.
  void broadcast(const sim::Payload& p) {
    if (!plugged_) return;
    const long number = ++sent_;
    std::vector<uint8_t> bytes(p.begin(), p.end());
    if (number == wire_.shortRead) {
      bytes.resize(bytes.size() / 2);
      note("short report " + std::to_string(number));
    }
    if (number == wire_.reportId) {
      bytes.insert(bytes.begin(), uint8_t(1));
      note("report ID in front of report " + std::to_string(number));
    }
    for (int c : connections_) send(c, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (wire_.unplugAfterReports > 0 && number >= wire_.unplugAfterReports) unplug();
  }

  Options options_;
  WireFaults wire_;
  sim::SimInstrument& instrument_;
  SysfsNode node_;
  FILE* journal_ = nullptr;
  int listener_ = -1;
  std::vector<int> connections_;
  bool plugged_ = false;
  long sent_ = 0;
};

bool startsWith(const std::string& s, const char* prefix, std::string* rest) {
  const size_t n = std::strlen(prefix);
  if (s.compare(0, n, prefix) != 0) return false;
  *rest = s.substr(n);
  return true;
}

int usage() {
  std::fputs(
      "usage: hidraw-instrument --socket=PATH [--sysfs=DIR] [--node=hidraw0] [--serial=S]\n"
      "         [--image=FILE] [--ready=FILE] [--journal=FILE] [--fault=F]...\n"
      "faults of the instrument: stall, cut-block:N, elsewhere, poll-clock, clock-step:SECONDS\n"
      "faults of the wire: unplug-after:REPORTS, short-read:N, report-id:N, plug-on-signal (SIGUSR1 plugs, SIGUSR2 "
      "unplugs)\n",
      stderr);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    std::string v;
    if (startsWith(a, "--sysfs=", &v)) o.sysfs = v;
    else if (startsWith(a, "--socket=", &v)) o.socket = v;
    else if (startsWith(a, "--node=", &v)) o.node = v;
    else if (startsWith(a, "--serial=", &v)) o.serial = v;
    else if (startsWith(a, "--image=", &v)) o.image = v;
    else if (startsWith(a, "--ready=", &v)) o.ready = v;
    else if (startsWith(a, "--journal=", &v)) o.journal = v;
    else if (startsWith(a, "--fault=", &v)) o.faults.push_back(v);
    else return usage();
  }
  if (o.socket.empty()) return usage();

  QByteArray image = sim::sampleMemory();
  if (!o.image.empty()) {
    common::ReadResult read = sim::loadMemoryImage(QByteArray::fromStdString(o.image));
    if (!read.ok) {
      std::fprintf(stderr, "hidraw-instrument: cannot read %s\n", o.image.c_str());
      return 1;
    }
    image = std::move(read.bytes);
  }
  sim::SimInstrument instrument(std::move(image));
  WireFaults wire;
  for (const std::string& f : o.faults) {
    std::string v;
    if (f == "stall") instrument.faults().stallNextAnswer = true;
    else if (startsWith(f, "cut-block:", &v)) instrument.faults().cutBlockAfter = std::stoi(v);
    else if (f == "elsewhere") instrument.setScreen(sim::SimInstrument::Screen::Elsewhere);
    else if (f == "poll-clock") instrument.useCommandClock();
    else if (startsWith(f, "clock-step:", &v)) {
      // A whole online run within seconds: the clock moves this far per command.
      const double step = std::stod(v);
      instrument.setClock([&instrument, step] { return step * double(instrument.received().size()); });
    } else if (startsWith(f, "unplug-after:", &v)) wire.unplugAfterReports = std::stol(v);
    else if (startsWith(f, "short-read:", &v)) wire.shortRead = std::stol(v);
    else if (startsWith(f, "report-id:", &v)) wire.reportId = std::stol(v);
    else if (f == "plug-on-signal") wire.plugOnSignal = true;
    else return usage();
  }
  return Server(o, wire, instrument).run();
}
