// The ways a careless user or an attacker broke the program, as one table
// of cases: each runs phylomet-cli or the window in a child process with a
// deadline and a memory limit, on device nodes, FIFOs and names made here.
// PHYLOMET_PROBE_CLI and PHYLOMET_PROBE_BIN point the table at other builds.
#include "probe_child.h"
#include "sim/sample_memory.h"

#include <QByteArray>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <tuple>
#include <unistd.h>

namespace {

using probe::Child;
using probe::Ended;

// A variable that is set but empty counts as not set.
std::string binary(const char* variable, const char* built) {
  const char* other = std::getenv(variable);
  return other && *other ? other : built;
}
std::string cliPath() { return binary("PHYLOMET_PROBE_CLI", PHYLOMET_CLI); }
std::string windowPath() { return binary("PHYLOMET_PROBE_BIN", PHYLOMET_BIN); }

// Any name, UTF-8 or not.
std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return "<missing>";
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

const std::string kGolden = readFile(PHYLOMET_TEST_DATA "/../download/golden_open.csv");
const std::string kFixture = PHYLOMET_TEST_DATA "/../download/fixture_memory.bin";

// What a folder holds: each name with its kind and bytes (a link: its target).
using Listing = std::map<std::string, std::string>;

// Two folders per case: dir is what the program works in and listing() reports, and logs takes its
// output and its library. Kept apart, they let a case compare the contents of dir exactly.
struct Probe {
  std::string dir, logs;

  Probe() {
    // mkdtemp writes the chosen name over the X's, so the template has to be a writable array.
    char a[] = "/tmp/phylomet-probe-XXXXXX";
    char b[] = "/tmp/phylomet-probe-log-XXXXXX";
    dir = ::mkdtemp(a);
    logs = ::mkdtemp(b);
    // nobody must reach the folder, but not write in it.
    ::chmod(dir.c_str(), 0755);
  }
  // Some cases make the folder read-only; the mode is put back first, or a user other than root
  // could not remove its contents.
  ~Probe() {
    ::chmod(dir.c_str(), 0755);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::remove_all(logs, ec);
  }

  std::string at(const std::string& name) const { return dir + "/" + name; }

  void file(const std::string& name, const std::string& bytes, mode_t mode = 0644) const {
    // The umask may take bits from the mode given to open, so fchmod sets it again: under a umask
    // of 022, 0666 would become 0644 and nobody could not write to the file.
    const int fd = ::open(at(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    ASSERT_GE(fd, 0) << name;
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    ::fchmod(fd, mode);
    ::close(fd);
  }
  // A device node of our own, never the system's: false where mknod is not permitted.
  bool node(const std::string& name, unsigned major, unsigned minor) const {
    // The chmod undoes the umask here too, so that the node can be written by nobody.
    return ::mknod(at(name).c_str(), S_IFCHR | 0666, makedev(major, minor)) == 0 &&
           ::chmod(at(name).c_str(), 0666) == 0;
  }
  void fifo(const std::string& name) const {
    ASSERT_EQ(::mkfifo(at(name).c_str(), 0666), 0);
    ::chmod(at(name).c_str(), 0666);
  }

  Child cli(std::vector<std::string> args) const {
    args.insert(args.begin(), cliPath());
    // download keeps its result in the library: a private one, outside the folder probed.
    return Child{std::move(args), {"LC_ALL=C.UTF-8", "HOME=" + logs, "XDG_DATA_HOME=" + logs + "/data"}, dir};
  }
  Child window(std::vector<std::string> args) const {
    args.insert(args.begin(), windowPath());
    return Child{std::move(args), {"LC_ALL=C.UTF-8", "QT_QPA_PLATFORM=offscreen"}, dir};
  }
  Ended run(const Child& c, double seconds = 30) const { return probe::run(c, logs, seconds); }

  // lstat does not follow links, so a link is reported as a link. The result is 0 when nothing has
  // that name, which the cases use to check that no file was made.
  mode_t kind(const std::string& name) const {
    struct stat st {};
    return ::lstat(at(name).c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
  }
  dev_t rdev(const std::string& name) const {
    struct stat st {};
    return ::lstat(at(name).c_str(), &st) == 0 ? st.st_rdev : 0;
  }

  Listing listing() const {
    Listing l;
    DIR* d = ::opendir(dir.c_str());
    while (dirent* e = d ? ::readdir(d) : nullptr) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      const mode_t k = kind(name);
      // Only regular files are read. Opening a FIFO here could block for ever, and a device may
      // have no end, so for those the kind alone is kept.
      if (k == S_IFREG) l[name] = "file:" + readFile(at(name));
      else if (k == S_IFLNK) l[name] = "link:" + std::filesystem::read_symlink(at(name)).string();
      else l[name] = "other:" + std::to_string(k);
    }
    if (d) ::closedir(d);
    return l;
  }
};

// The first record of the sample memory, walked as the instrument's memory is.
std::string oneRecord() {
  const QByteArray m = sim::sampleMemory();
  // Looks at the first byte of every 256-byte step for the record mark 0x5A. Without one the
  // position ends past the image and the result is empty, so the caller checks the size.
  qsizetype at = 0;
  while (at < m.size() && uint8_t(m[at]) != 0x5A) at += 256;
  return m.mid(at, 64).toStdString();
}

// The OUT lines of a trace: their command and argument bytes.
std::vector<std::string> commandsSent(const std::string& trace) {
  std::vector<std::string> out;
  std::istringstream lines(readFile(trace));
  for (std::string l; std::getline(lines, l);) {
    // A line holds a time, a direction, an id and then the bytes. At most eight bytes are kept,
    // joined with single spaces and without one at the end, so that they compare directly with
    // kStop.
    std::istringstream words(l);
    std::string time, dir, id, bytes, w;
    words >> time >> dir >> id;
    for (int i = 0; i < 8 && words >> w; ++i) bytes += (i ? " " : "") + w;
    if (dir == "OUT") out.push_back(bytes);
  }
  return out;
}
const std::string kStop = "f0 da ff ff ff ff ff ff";

// Waits until the child has filled the pipe and blocks on it.
bool pipeFull(int readEnd, probe::Running& child) {
  // The size comes from the kernel, as it differs between systems. The loop gives up after 12000
  // steps of 10 ms, about two minutes, or as soon as the child has ended.
  const int capacity = ::fcntl(readEnd, F_GETPIPE_SZ);
  for (int i = 0; i < 12000 && child.alive(); ++i) {
    int queued = 0;
    if (::ioctl(readEnd, FIONREAD, &queued) == 0 && queued >= capacity) return true;
    const timespec tick{0, 10 * 1000 * 1000};
    nanosleep(&tick, nullptr);
  }
  return false;
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in and so has
// to end the case itself.
#define NEED_NODES(p, ...)                                                                                            \
  do {                                                                                                                \
    for (auto [name, major, minor] : std::initializer_list<std::tuple<const char*, unsigned, unsigned>>{__VA_ARGS__}) \
      if (!p.node(name, major, minor)) {                                                                              \
        GTEST_SKIP() << "mknod is not permitted here";                                                                \
      }                                                                                                               \
  } while (0)
#define NEED_NOBODY()                                                     \
  do {                                                                    \
    if (!probe::canDropRoot()) {                                          \
      GTEST_SKIP() << "root without setpriv: cannot run as another user"; \
    }                                                                     \
  } while (0)

struct Case {
  const char* name;
  std::function<void(Probe&)> body;
};

// The number in a name groups the cases by topic, as in the comments between them. Exit code 4 is
// what these cases expect of a failed write, and 1 or 2 of input that is refused.
const Case kCases[] = {
    // 1. --force onto a device or a FIFO: written to as a stream, never replaced.
    {"D1_ForceOntoADeviceNodeWritesItAsAStream",
     [](Probe& p) {
       NEED_NODES(p, {"null", 1, 3});
       const Ended e = p.run(p.cli({"decode", kFixture, "-o", "null", "--force"}));
       EXPECT_EQ(e.code, 0) << e.describe();
       // A save through a temporary file and a rename would leave a regular file here. The type
       // and the device numbers together show that the node itself was written to.
       EXPECT_EQ(p.kind("null"), S_IFCHR);
       EXPECT_EQ(p.rdev("null"), makedev(1, 3));
     }},
    {"D1_RawOntoAFullDeviceIsAWriteErrorAndNothingIsCommitted",
     [](Probe& p) {
       NEED_NODES(p, {"full", 1, 7});
       // The device accepts being opened and fails on the write, so the error comes after the
       // other output has been prepared. Even then a.csv must not appear.
       const Ended e = p.run(p.cli({"download", "--simulate=" + kFixture, "-o", "a.csv", "--raw", "full", "--force"}));
       EXPECT_EQ(e.code, 4) << e.describe();
       EXPECT_NE(e.err.find("No space left on device"), std::string::npos) << e.err;
       EXPECT_EQ(p.kind("full"), S_IFCHR);
       EXPECT_EQ(p.kind("a.csv"), 0) << "outputs are committed together";
     }},
    {"D1_ForceOntoAFifoGivesItsReaderTheTable",
     [](Probe& p) {
       p.fifo("f");
       // Opened without blocking, the read end succeeds with no writer there yet, and the child
       // then finds a reader. It is read only after the child has ended, so the table has to fit
       // into the FIFO's own buffer.
       const int reader = ::open(p.at("f").c_str(), O_RDONLY | O_NONBLOCK);
       ASSERT_GE(reader, 0);
       const Ended e = p.run(p.cli({"decode", kFixture, "-o", "f", "--force"}));
       std::string got(1 << 16, '\0');
       const ssize_t n = ::read(reader, got.data(), got.size());
       ::close(reader);
       // A failed read gives -1, which becomes an empty string and not a huge size.
       got.resize(size_t(std::max<ssize_t>(n, 0)));
       EXPECT_EQ(e.code, 0) << e.describe();
       EXPECT_EQ(got, kGolden);
       EXPECT_EQ(p.kind("f"), S_IFIFO);
     }},
    {"D1_AFifoWithoutReaderIsRefusedAtOnce",
     [](Probe& p) {
       p.fifo("f");
       // The same refusal is expected of the output and of the trace. A program that opened the
       // FIFO in the usual way would block until the deadline, which shows as a timeout and not as
       // exit 4.
       for (const Child& c : {p.cli({"decode", kFixture, "-o", "f", "--force"}),
                              p.cli({"download", "--simulate", "--trace=f", "-o", "a.csv"})}) {
         const Ended e = p.run(c, 20);
         EXPECT_EQ(e.code, 4) << e.describe();
         EXPECT_NE(e.err.find("nobody reads from it"), std::string::npos) << e.err;
         EXPECT_EQ(p.kind("f"), S_IFIFO);
       }
       EXPECT_EQ(p.kind("a.csv"), 0);
     }},
    // 2. An endless device as the output, as a user who cannot write the folder.
    {"D2_AZeroDeviceAsOutputEndsWithinTheMemoryLimit",
     [](Probe& p) {
       NEED_NOBODY();
       NEED_NODES(p, {"zero", 1, 5});
       Child c = p.cli({"decode", kFixture, "-o", "zero", "--force"});
       c.asNobody = true;
       // 512 MiB, half of the default limit. Reading the device's contents into memory would go on
       // until this limit or the deadline.
       c.memoryLimit = rlim_t(512) << 20;
       const Ended e = p.run(c, 30);
       EXPECT_EQ(e.code, 0) << e.describe();
       EXPECT_EQ(p.kind("zero"), S_IFCHR);
     }},
    // 3. Names that are not UTF-8 (one Latin-1 byte, a GB2312 name) kept as bytes.
    {"D3_NamesThatAreNotUtf8AreUsedAsTheirBytes",
     [](Probe& p) {
       // A hex escape takes in every hex digit that follows, so the text after \xff must not begin
       // with one; the dot ends it here.
       const std::string in = "in\xff.bin", csv = "o\xff.csv", gb = "\xca\xfd\xbe\xdd.csv", raw = "r\xff.bin",
                         trace = "t\xff.txt";
       p.file(in, readFile(kFixture));
       Ended e = p.run(p.cli({"decode", in, "-o", csv}));
       EXPECT_EQ(e.code, 0) << e.describe();
       e = p.run(p.cli({"download", "--simulate=" + in, "--trace=" + trace, "-o", gb, "--raw", raw}));
       EXPECT_EQ(e.code, 0) << e.describe();
       // The listing is a sorted map, so the expected names are sorted as well. Comparing the
       // whole list also catches a leftover temporary file or a name written in another encoding.
       const Listing l = p.listing();
       std::vector<std::string> names;
       for (const auto& [name, what] : l) names.push_back(name);
       std::vector<std::string> expected{in, csv, gb, raw, trace};
       std::sort(expected.begin(), expected.end());
       EXPECT_EQ(names, expected);
       EXPECT_EQ(readFile(p.at(csv)), kGolden);
       EXPECT_EQ(readFile(p.at(gb)), kGolden);
     }},
    // 4. In place (the folder is not the user's, the file is): old bytes or new, never a cut.
    {"D4_ASignalDuringAnInPlaceSaveLeavesOldOrNewBytes",
     [](Probe& p) {
       NEED_NOBODY();
       // The file may be written by nobody but the folder, set to 0555 below, may not. No
       // temporary file can be created beside it, so the program has to write in place.
       const std::string old = std::string(100, 'o') + "\n";
       p.file("keep.csv", old, 0666);
       ::chmod(p.dir.c_str(), 0555);
       Child c = p.cli({"decode", kFixture, "-o", "keep.csv", "--force"});
       c.asNobody = true;
       // The environment variable names the point in the program's own save at which this case
       // acts.
       c.env.push_back("PHYLOMET_TEST_HOOK=mid-write");
       const Ended e = p.run(c);
       EXPECT_FALSE(e.timedOut || e.signal) << e.describe();
       const std::string now = readFile(p.at("keep.csv"));
       // Either content is accepted, but nothing between the two. An exit code of 0 claims success
       // and must go with the new table.
       EXPECT_TRUE(now == old || now == kGolden) << now.size() << " bytes: " << e.describe();
       if (e.code == 0) {
         EXPECT_EQ(now, kGolden);
       }
     }},
    {"D4_AWriteErrorDuringAnInPlaceSavePutsTheOldBytesBack",
     [](Probe& p) {
       NEED_NOBODY();
       const std::string old = std::string(100, 'o') + "\n";
       p.file("keep.csv", old, 0666);
       ::chmod(p.dir.c_str(), 0555);
       Child c = p.cli({"decode", kFixture, "-o", "keep.csv", "--force"});
       c.asNobody = true;
       // It is also above the 101 bytes of the old file, so there is room to put those back after
       // the failure.
       c.fileSizeLimit = 300;  // below the table's size
       const Ended e = p.run(c);
       EXPECT_EQ(e.code, 4) << e.describe();
       EXPECT_EQ(readFile(p.at("keep.csv")), old);
     }},
    // 5. monitor | head -3: the stop command goes out, then exit 4.
    {"D5_MonitorWhoseReaderLeavesStopsTheInstrument",
     [](Probe& p) {
       int fds[2];
       // Close-on-exec matters: if the child inherited the read end as well, the pipe would keep a
       // reader after this test closes its own, and the child's write would never fail.
       ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
       Child c = p.cli({"monitor", "--simulate", "--trace=t.txt"});
       c.stdoutFd = fds[1];
       // Started without waiting, as the test has to read while the child runs. The test's copy of
       // the write end is closed next, or the read below would see no end of file if the child
       // stopped early.
       probe::Running child(c, p.logs);
       ::close(fds[1]);
       std::string lines;
       char buf[4096];
       // One read may bring part of a line or several lines, so the line breaks collected so far
       // are counted each time.
       while (std::count(lines.begin(), lines.end(), '\n') < 3) {
         const ssize_t n = ::read(fds[0], buf, sizeof buf);
         if (n <= 0) break;
         lines.append(buf, size_t(n));
       }
       ::close(fds[0]);
       const Ended e = child.wait(30);
       EXPECT_EQ(e.code, 4) << e.describe();
       const auto sent = commandsSent(p.at("t.txt"));
       ASSERT_FALSE(sent.empty());
       // The stop command has to be the last one sent; a poll after it would leave the instrument
       // running.
       EXPECT_EQ(sent.back(), kStop);
     }},
    // 6. A signal while standard output blocks ends the command at once.
    {"D6_ASignalWhileStandardOutputBlocksEndsTheCommand",
     [](Probe& p) {
       // 131072 records of 64 bytes make 8 MiB, within the size allowed for an image, and their
       // table is far larger than a pipe holds.
       std::string image;
       const std::string record = oneRecord();
       ASSERT_EQ(record.size(), 64u);
       for (int i = 0; i < 131072; ++i) image += record;
       p.file("big.bin", image);
       for (int sig : {SIGTERM, SIGINT}) {
         SCOPED_TRACE(sig);
         int fds[2];
         ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
         Child c = p.cli({"download", "--simulate=big.bin", "-o", "-", "--quiet"});
         c.stdoutFd = fds[1];
         probe::Running child(c, p.logs);
         ::close(fds[1]);
         // The signal must not come earlier, or it would meet the command at work and not blocked
         // on its output.
         ASSERT_TRUE(pipeFull(fds[0], child)) << "the table never filled the pipe";
         child.signal(sig);
         // The read end stays open until the child has ended. Closing it first would wake the
         // blocked write with an error and hide whether the signal did the work.
         const Ended e = child.wait(10);
         ::close(fds[0]);
         // The shell's convention for a signal: 143 for SIGTERM, which is 15, and 130 for SIGINT,
         // which is 2.
         EXPECT_EQ(e.code, 128 + sig) << e.describe();
       }
     }},
    // 7. The window: no wait on an image path, the signals heard from the start.
    {"D7_TheWindowRefusesAFifoImageAtOnce",
     [](Probe& p) {
       p.fifo("f");
       const Ended e = p.run(p.window({"--simulate=f"}), 20);
       EXPECT_EQ(e.code, 2) << e.describe();
       EXPECT_NE(e.err.find("not a regular file"), std::string::npos) << e.err;
     }},
    {"D7_TheWindowEndsOnASignalAtEveryStage",
     [](Probe& p) {
       // The hook names the stage, once before the window is up and once after it is shown, so
       // that both are covered without guessing at delays.
       for (const char* point : {"start", "shown"}) {
         SCOPED_TRACE(point);
         Child c = p.window({"--simulate"});
         c.env.push_back(std::string("PHYLOMET_TEST_HOOK=") + point);
         const Ended e = p.run(c, 20);
         EXPECT_FALSE(e.timedOut) << e.describe();
         // The window ends with 0 on every signal, as FormClose does.
         EXPECT_EQ(e.code, 0) << e.describe();
       }
     }},
    // 8. Images: only a regular file of at most 16 MiB.
    {"D8_AnEndlessOrOversizedImageIsRefused",
     [](Probe& p) {
       NEED_NODES(p, {"zero", 1, 5});
       // One byte over the limit, 16777217 in all. The first byte is set to a record mark, so the
       // size is the reason for the refusal and not the look of the content.
       std::string big(size_t(sim::kMaxImageBytes) + 1, '\xff');
       big[0] = char(0x5A);
       p.file("big.bin", big);
       // The same bad image goes through the simulated download, decode and the window. decode
       // answers with 1, the other two with 2.
       const struct {
         Child child;
         int code;
         const char* message;
       } rows[] = {
           {p.cli({"download", "--simulate=zero", "-o", "a.csv"}), 2, "not a regular file"},
           {p.cli({"download", "--simulate=big.bin", "-o", "a.csv"}), 2, "longer than 16777216 bytes"},
           {p.cli({"decode", "zero", "-o", "a.csv"}), 1, "not a regular file"},
           {p.window({"--simulate=zero"}), 2, "not a regular file"},
           {p.window({"--simulate=big.bin"}), 2, "longer than"},
       };
       for (const auto& r : rows) {
         SCOPED_TRACE(r.child.args[1]);
         const Ended e = p.run(r.child, 20);
         EXPECT_EQ(e.code, r.code) << e.describe();
         EXPECT_NE(e.err.find(r.message), std::string::npos) << e.err;
         EXPECT_EQ(p.kind("a.csv"), 0);
       }
     }},
    // 9. One file for two jobs, however it is spelt: refused before anything is written.
    {"D9_OneFileUsedTwiceIsRefusedBeforeAnythingIsWritten",
     [](Probe& p) {
       p.file("a.csv", "keep-a");
       p.file("s.bin", readFile(kFixture));
       // The link targets are relative and so resolve inside the folder itself.
       ASSERT_EQ(::symlink("a.csv", p.at("link").c_str()), 0);
       ASSERT_EQ(::symlink("s.bin", p.at("image").c_str()), 0);
       // Taken once, as each refused command has to leave the folder as it was for the next row.
       const Listing before = p.listing();
       // The rows spell one file as the same name, with "./" and through a link, and pair outputs
       // with each other, with the trace and with the input. new.csv does not exist yet, so that
       // row cannot be recognised by comparing existing files.
       const std::vector<std::string> rows[] = {
           {"download", "--simulate", "-o", "a.csv", "--raw", "a.csv"},
           {"download", "--simulate", "-o", "./a.csv", "--raw", "a.csv", "--force"},
           {"download", "--simulate", "-o", "a.csv", "--raw", "link", "--force"},
           {"download", "--simulate", "-o", "new.csv", "--raw", "./new.csv"},
           {"download", "--simulate", "--trace=a.csv", "-o", "./a.csv", "--force"},
           {"download", "--simulate=s.bin", "-o", "a.csv", "--raw", "image", "--force"},
           {"decode", "s.bin", "-o", "s.bin", "--force"},
           {"decode", "image", "-o", "./s.bin", "--force"},
       };
       for (const auto& args : rows) {
         std::string shown;
         for (const auto& a : args) shown += a + " ";
         SCOPED_TRACE(shown);
         const Ended e = p.run(p.cli(args));
         // Even with --force the answer is a refusal, since that option allows replacing a file
         // but not using one for two jobs.
         EXPECT_EQ(e.code, 1) << e.describe();
         EXPECT_NE(e.err.find("name the same file"), std::string::npos) << e.err;
         EXPECT_EQ(p.listing(), before);
       }
     }},
    // 10. A file-size limit (ulimit -f) with SIGXFSZ at its default: a write
    // error like a full disk, never the program's death.
    {"D10_AFileSizeLimitInPlaceLeavesTheOldBytes",
     [](Probe& p) {
       NEED_NOBODY();
       const QByteArray sample = sim::sampleMemory();
       p.file("s.bin", sample.toStdString());
       std::string old;
       // Changing letters instead of one repeated byte, so that a block put back at the wrong
       // place would show in the comparison.
       for (int i = 0; i < 2700; ++i) old += char('a' + i % 26);
       p.file("keep.csv", old, 0666);
       ::chmod(p.dir.c_str(), 0555);
       Child c = p.cli({"decode", "s.bin", "-o", "keep.csv", "--force"});
       c.asNobody = true;
       // The old bytes could not be written back in full under this limit, as 2700 is more than
       // 1024. The program has to notice this before it cuts or overwrites them.
       c.fileSizeLimit = 1024;  // below both the old file and the new table
       const Ended e = p.run(c);
       EXPECT_EQ(e.code, 4) << e.describe();
       EXPECT_NE(e.err.find("File too large"), std::string::npos) << e.err;
       EXPECT_EQ(readFile(p.at("keep.csv")), old);
     }},
    {"D10_AFileSizeLimitThroughATemporaryLeavesNothing",
     [](Probe& p) {
       p.file("s.bin", sim::sampleMemory().toStdString());
       p.file("keep.csv", "keep");
       // The output name is the fourth word in each row, because the trace line below prints
       // args[3].
       const std::vector<std::string> rows[] = {
           {"decode", "s.bin", "-o", "keep.csv", "--force"},
           {"decode", "s.bin", "-o", "new.csv"},
           {"fit", "s.bin", "-o", "keep.csv", "--force"},
           // Without the library, whose line would not fit in the limited error log.
           {"download", "--simulate", "-o", "keep.csv", "--force", "--no-library"},
           {"download", "--simulate", "-o", "new.csv", "--raw", "new.bin", "--no-library"},
       };
       const Listing before = p.listing();
       for (const auto& args : rows) {
         SCOPED_TRACE(args[0] + " " + args[3]);
         Child c = p.cli(args);
         // The limit applies to each file the child writes, its error log included, so the text
         // looked for has to come within the first 100 bytes of the log.
         c.fileSizeLimit = 100;
         const Ended e = p.run(c);
         EXPECT_EQ(e.code, 4) << e.describe();
         EXPECT_NE(e.err.find("File too large"), std::string::npos) << e.err;
         EXPECT_EQ(p.listing(), before) << "no temporary file, nothing replaced";
       }
     }},
    {"D10_MonitorAtTheFileSizeLimitStopsTheInstrumentWithWholeRows",
     [](Probe& p) {
       // The trace goes to a FIFO, which the limit does not reach.
       p.fifo("t");
       // The reader is opened before the child starts, as a FIFO without one is refused. It is
       // emptied only after the child has ended, so the trace has to fit into the FIFO's buffer.
       const int reader = ::open(p.at("t").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
       ASSERT_GE(reader, 0);
       Child c = p.cli({"monitor", "--simulate", "--sim-fault=poll-clock", "--csv", "m.csv", "--trace=t"});
       c.fileSizeLimit = 800;  // the head and a few rows
       const Ended e = p.run(c);
       std::string trace;
       char buf[4096];
       // With the child gone there is no writer left, so the read returns 0 once the buffer is
       // empty and the loop ends.
       for (ssize_t n; (n = ::read(reader, buf, sizeof buf)) > 0;) trace.append(buf, size_t(n));
       ::close(reader);
       // Copied into a regular file because commandsSent() opens its trace by name. The size limit
       // holds in the child alone, so this write is not affected.
       p.file("t.txt", trace);
       EXPECT_EQ(e.code, 4) << e.describe();
       EXPECT_NE(e.err.find("File too large"), std::string::npos) << e.err;
       const auto sent = commandsSent(p.at("t.txt"));
       ASSERT_FALSE(sent.empty());
       EXPECT_EQ(sent.back(), kStop);
       // Every row whole: as many fields as the header, and the last one ended.
       const std::string csv = readFile(p.at("m.csv"));
       ASSERT_FALSE(csv.empty());
       // A row cut off by the limit would lack its line break, so the last byte tells whether the
       // file was brought back to a whole row.
       EXPECT_EQ(csv.back(), '\n');
       std::istringstream lines(csv);
       std::string head;
       std::getline(lines, head);
       int rows = 0;
       for (std::string l; std::getline(lines, l); ++rows)
         EXPECT_EQ(std::count(l.begin(), l.end(), ','), std::count(head.begin(), head.end(), ',')) << l;
       // Without this check a file holding only the header would pass, as the loop above would
       // compare nothing.
       EXPECT_GT(rows, 0);
     }},
    // 11. A closed standard stream: no file the program opens takes its
    // number, and writing to a closed standard output is a write error.
    {"D11_AClosedStandardOutputIsAWriteErrorNotAWait",
     [](Probe& p) {
       // Where the result goes to standard output, closing it must give exit 4. The last row
       // writes to a file and prints no result, so it has to succeed with the three standard
       // streams closed.
       const struct {
         std::vector<std::string> args;
         std::vector<int> closed;
         int code;
       } rows[] = {
           {{"fit", kFixture}, {1}, 4},
           {{"download", "--simulate", "-o", "-"}, {1}, 4},
           {{"decode", kFixture, "-o", "-"}, {1}, 4},
           {{"list", "--simulate"}, {1}, 4},
           {{"--help"}, {1}, 4},
           {{"decode", kFixture, "-o", "a.csv"}, {0, 1, 2}, 0},
       };
       for (const auto& r : rows) {
         SCOPED_TRACE(r.args[0] + " closed " + std::to_string(r.closed.size()));
         Child c = p.cli(r.args);
         c.closedFds = r.closed;
         const Ended e = p.run(c, 20);
         EXPECT_EQ(e.code, r.code) << e.describe();
         // These rows close descriptor 1 alone, so standard error still carries the message.
         if (r.code == 4) {
           EXPECT_NE(e.err.find("standard output"), std::string::npos) << e.err;
         }
       }
       // If the output file had been given the number of a closed stream, messages meant for that
       // stream would be mixed into the table; equality with the golden bytes rules this out.
       EXPECT_EQ(readFile(p.at("a.csv")), kGolden);
       Child w = p.window({"--simulate"});
       w.closedFds = {0, 1, 2};
       // The hook ends the window once it is shown, which lets the case wait for a normal exit.
       w.env.push_back("PHYLOMET_TEST_HOOK=shown");
       const Ended e = p.run(w, 20);
       EXPECT_EQ(e.code, 0) << e.describe();
     }},
    // 12. Too few descriptors (ulimit -n): a message and exit 1, not Qt's abort.
    {"D12_TooFewDescriptorsAreSaidWithExit1",
     [](Probe& p) {
       const Child rows[] = {
           p.cli({"decode", kFixture, "-o", "a.csv"}),
           p.cli({"fit", kFixture}),
           p.cli({"download", "--simulate", "-o", "a.csv"}),
           p.cli({"monitor", "--simulate"}),
           p.cli({"list", "--simulate"}),
           p.window({"--simulate"}),
       };
       // Taken by value, so that the limit can be set on a copy of the constant row.
       for (Child c : rows) {
         SCOPED_TRACE(c.args[0] + " " + c.args[1]);
         // Descriptors are numbered from 0, so a limit of 5 leaves just 3 and 4 beside the three
         // standard streams. The message has to name this same number.
         c.openFilesLimit = 5;
         const Ended e = p.run(c, 20);
         EXPECT_EQ(e.code, 1) << e.describe();
         EXPECT_NE(e.err.find("ulimit -n 5"), std::string::npos) << e.err;
         EXPECT_EQ(p.kind("a.csv"), 0);
       }
     }},
};

// Lets a failing test print the case by its name and not as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

struct ProbeTable : ::testing::TestWithParam<Case> {};

TEST_P(ProbeTable, Case) {
  // Every case gets its own pair of folders, removed when p goes out of scope, also after a skip
  // or a failed assertion, since those return only from the body.
  Probe p;
  GetParam().body(p);
}

// The names become part of the test names, so they may hold only letters, digits and underscores
// and must differ from each other.
INSTANTIATE_TEST_SUITE_P(Probe, ProbeTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
