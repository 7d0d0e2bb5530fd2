// Online work against the simulated instrument: switching on and off, the
// polls, the status answers, the failure path, unplugging and the exit.
#include "session/session.h"
#include "frame_bytes.h"
#include "online/online_work.h"
#include "sim/online_script.h"
#include "sim/sim_instrument.h"
#include "sim/sim_platform.h"
#include "support/fake_window.h"

#include <gtest/gtest.h>

using common::clGray;
using common::clLime;
using common::Ctl;
using namespace ilink;
using online_testing::FrameBytes;

namespace {

// Exercises the online button, the timer poll, the answers and the exit of a session wired to a
// simulated instrument and a fake window. Control goes from a click or tick to a command in the
// instrument's received list, and processPending brings the answer back to the page. Tests that
// leave out processPending look at the state before that answer arrives. OnlineActive, LinkState
// and DeviceConnected together decide whether a tick polls and whether an answer is used.
const QString kFailed = QStringLiteral("联机失败，请在预热界面下执行联机操作。");
const QString kWarmUpText = QStringLiteral("预热的目的是等待仪器各部件达到稳定的工作状态。");

struct Command {
  uint32_t code, argument;
  // Lets whole vectors of commands be compared, so that order and number are checked along with
  // content.
  bool operator==(const Command&) const = default;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Command.
// It makes a failed comparison print hexadecimal words.
void PrintTo(const Command& c, std::ostream* os) { *os << std::hex << "{0x" << c.code << ", 0x" << c.argument << "}"; }

const Command kStart{CmdOnline, OnlineArgStart};
const Command kPoll{CmdOnline, OnlineArgPoll};
const Command kStop{CmdOnline, OnlineArgStop};

struct Online : ::testing::Test {
  testing_support::FakeWindow window;
  sim::SimPlatform platform;
  sim::SimInstrument instrument{QByteArray()};
  double clock = 1000;  // the instrument's clock, seconds
  session::Session session{platform, window, window};
  std::string path;
  int exits = 0;

  void SetUp() override {
    instrument.setClock([this] { return clock; });
    session.exitAction = [this] { ++exits; };
    // The path is kept because unplug() needs it, and plugging in again returns the one to use
    // from then on.
    path = platform.plugInstrument(&instrument);
    session.FormShow();
    platform.processPending();
    // The button does nothing without a connection, so a failure here stops the test before its
    // body can mislead.
    ASSERT_TRUE(session.link.DeviceConnected);
  }

  // The button is a toggle: the same call switches online work on or off depending on the state it
  // finds.
  void click() {
    session.online.BtnOnLineClick();
    platform.processPending();
  }
  // One tick of Timer1, seconds after the one before.
  void tick(double seconds = 0.5) {
    clock += seconds;
    session.online.Timer1Timer();
    platform.processPending();
  }
  std::vector<Command> commands() const {
    std::vector<Command> out;
    // Byte 0 of a report is a leading zero. The command code takes bytes 1 to 4 and the argument
    // bytes 5 to 8.
    for (const auto& r : instrument.received()) out.push_back({readU32(&r[1]), readU32(&r[5])});
    return out;
  }
  size_t sent() const { return instrument.received().size(); }
};

TEST_F(Online, SwitchOnSendsStartAndShowsTheFirstAnswer) {
  // Disabled beforehand so that finding it enabled below proves that switching on did it.
  window[Ctl::TabSheet2].enabled = false;
  session.online.BtnOnLineClick();

  // The start has reached the instrument before any pending work is processed, so it is sent
  // within the click itself.
  ASSERT_EQ(instrument.received().size(), 1u);
  const sim::Report& r = instrument.received()[0];
  const uint8_t head[] = {0x00, 0xF0, 0xDA, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00};
  EXPECT_TRUE(std::equal(std::begin(head), std::end(head), r.begin()));
  EXPECT_TRUE(std::all_of(r.begin() + 9, r.end(), [](uint8_t b) { return b == 0; }));

  EXPECT_TRUE(session.online.OnlineActive);
  EXPECT_EQ(session.link.LinkState, StateOnline);
  EXPECT_EQ(window[Ctl::BtnOnLine].text, QStringLiteral("断开联机"));
  EXPECT_EQ(window[Ctl::BtnOnLine].hint, QStringLiteral("停止显示测量过程"));
  EXPECT_EQ(window.activePage, Ctl::TabSheet2);
  EXPECT_FALSE(window[Ctl::TabSheet1].enabled);
  EXPECT_TRUE(window[Ctl::TabSheet2].enabled);
  EXPECT_FALSE(window[Ctl::BtnTrans].enabled);
  EXPECT_EQ(window.timerInterval, 500);
  EXPECT_TRUE(window.timerEnabled);
  EXPECT_EQ(window.message, QStringLiteral(" ")) << "until the first frame";

  // The answer to the start command is already a status answer.
  platform.processPending();
  EXPECT_EQ(window.messageLines(), (QStringList{kWarmUpText, QStringLiteral("计时[S]:0")}));
  EXPECT_EQ(window[Ctl::LabelA].color, clLime);
  EXPECT_EQ(commands(), std::vector<Command>{kStart});
}

TEST_F(Online, SwitchOffSendsStopAndDropsItsAnswer) {
  click();
  tick();
  click();
  EXPECT_EQ(commands(), (std::vector<Command>{kStart, kPoll, kStop}));
  const sim::Report& r = instrument.received().back();
  // The stop differs from the start only in its argument, which is all ones instead of zero.
  const uint8_t head[] = {0x00, 0xF0, 0xDA, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_TRUE(std::equal(std::begin(head), std::end(head), r.begin()));

  EXPECT_FALSE(session.online.OnlineActive);
  EXPECT_EQ(session.link.LinkState, StateIdle);
  EXPECT_FALSE(window.timerEnabled);
  EXPECT_FALSE(instrument.online());
  EXPECT_EQ(window[Ctl::BtnOnLine].text, QStringLiteral("联机工作"));
  EXPECT_EQ(window[Ctl::BtnOnLine].hint, QStringLiteral("计算机实时显示仪器测量过程"));
  // An ordinary switch-off leaves this button disabled, unlike the failure path, which enables it.
  EXPECT_FALSE(window[Ctl::BtnTrans].enabled);
  EXPECT_FALSE(window[Ctl::TabSheet1].enabled);
  EXPECT_TRUE(window[Ctl::TabSheet2].enabled);
  EXPECT_EQ(window.activePage, Ctl::TabSheet2);
  EXPECT_EQ(window.message, QStringLiteral(" ")) << "the frame answering the stop is dropped";
  EXPECT_EQ(window[Ctl::LabelA].color, clLime) << "the page keeps the last frame";

  // Switching on again works at once, BtnTrans still disabled.
  click();
  EXPECT_EQ(commands().back(), kStart);
  EXPECT_EQ(session.link.LinkState, StateOnline);
  EXPECT_FALSE(window[Ctl::BtnTrans].enabled);
}

TEST_F(Online, PollsEveryTickOnlyWhenOnlineAndConnected) {
  click();
  for (int i = 0; i < 3; ++i) tick();
  EXPECT_EQ(commands(), (std::vector<Command>{kStart, kPoll, kPoll, kPoll}));

  const struct {
    int32_t state;
    bool connected;
    bool polls;
  } cases[] = {
      {StateOnline, true, true},      {StateOnline, false, false},   {StateIdle, true, false},
      {StateAwaitCount, true, false}, {StateReceiving, true, false}, {0, true, false},
  };
  for (const auto& c : cases) {
    // State and connection are set by hand so that each row changes them independently, including
    // pairs that a real unplugging would not isolate.
    session.link.setLinkState(c.state);
    session.link.DeviceConnected = c.connected;
    const size_t before = sent();
    // Called without processPending: the poll goes out within the call, and its answer cannot
    // change the state before it is checked.
    session.online.Timer1Timer();
    EXPECT_EQ(sent() - before, c.polls ? 1u : 0u) << c.state << ' ' << c.connected;
    if (c.polls) {
      EXPECT_EQ(commands().back(), kPoll);
    }
    EXPECT_EQ(session.link.LinkState, c.state) << "the poll leaves the state";
  }
}

TEST_F(Online, EveryAnswerShowsTheInstrumentsRunAsItGoes) {
  click();
  EXPECT_EQ(window[Ctl::LabelA].color, clLime);
  // A poll that is not answered goes unnoticed; the next tick polls again.
  instrument.faults().stallNextAnswer = true;
  tick(sim::OnlineScript::kCalibration);
  EXPECT_EQ(window[Ctl::LabelA].color, clLime);
  tick(0.5);
  EXPECT_EQ(window[Ctl::LabelB].color, clLime);
  // The two ticks before this moved the run by kCalibration + 0.5, so subtracting both lands
  // exactly at kOpenGas + 5. The jump skips the set-up stage, which is why no file name is known
  // and LabelC stays gray.
  tick(sim::OnlineScript::kOpenGas + 5 - sim::OnlineScript::kCalibration - 0.5);
  EXPECT_EQ(window[Ctl::LabelC].color, clGray) << "a reading alone does not light the stage";
  EXPECT_TRUE(window[Ctl::GroupBox3].visible);
  EXPECT_EQ(session.online.CurrentFileName, QString()) << "no set-up frame was seen";
  EXPECT_TRUE(session.online.OnlineActive);
}

TEST_F(Online, NonStatusAnswerEndsOnlineWork) {
  instrument.setScreen(sim::SimInstrument::Screen::Elsewhere);
  click();
  EXPECT_EQ(commands(), std::vector<Command>{kStart});
  EXPECT_EQ(window.message, kFailed);
  EXPECT_FALSE(session.online.OnlineActive);
  EXPECT_EQ(session.link.LinkState, StateIdle);
  EXPECT_FALSE(window.timerEnabled);
  EXPECT_EQ(window[Ctl::BtnOnLine].text, QStringLiteral("联机工作"));
  EXPECT_EQ(window[Ctl::BtnOnLine].hint, QStringLiteral("计算机实时显示仪器测量过程"));
  // After a failure the transfer button is available again, whereas a switch-off by the user
  // leaves it disabled.
  EXPECT_TRUE(window[Ctl::BtnTrans].enabled);
  EXPECT_FALSE(window[Ctl::TabSheet1].enabled);
  EXPECT_TRUE(window[Ctl::TabSheet2].enabled);
  EXPECT_EQ(window.activePage, Ctl::TabSheet2);

  // No more polls, and a late status answer is dropped.
  tick();
  // Timer1Timer is called although the timer is off, so it is the session's state that holds the
  // poll back. The one command counted is the start.
  EXPECT_EQ(sent(), 1u);
  // This is a proper status frame, but it arrives with the link idle and so must not replace the
  // failure message.
  instrument.send(FrameBytes(2).b);
  platform.processPending();
  EXPECT_EQ(window.message, kFailed);
}

// Whatever else the payload holds, only the whole tag keeps online work on.
TEST_F(Online, StatusAnswerStepTestsTheWholeTag) {
  const struct {
    uint8_t head[6];
    bool keepsOnline;
  } cases[] = {
      {{0xF0, 0xDA, 0xFF, 0xFF, 2, 0}, true},
      {{0xF0, 0xDA, 0xFF, 0xFF, 0x02, 0x01}, true},
      {{0xF0, 0xDA, 0x00, 0x00, 2, 0}, false},
      {{0x00, 0x00, 0xF0, 0xDA, 2, 0}, false},
  };
  click();
  for (const auto& c : cases) {
    // A row that fails ends online work, so the state is put back by hand before each payload. The
    // message is cleared too, or a failure text from an earlier row would count for this one.
    session.online.OnlineActive = true;
    session.link.setLinkState(StateOnline);
    window.message.clear();
    sim::Payload p{};
    std::copy(std::begin(c.head), std::end(c.head), p.begin());
    const size_t before = sent();
    instrument.send(p);
    platform.processPending();
    EXPECT_EQ(session.online.OnlineActive, c.keepsOnline) << int(c.head[0]) << ' ' << int(c.head[2]);
    EXPECT_EQ(session.link.LinkState, c.keepsOnline ? StateOnline : StateIdle);
    EXPECT_EQ(window.message == kFailed, !c.keepsOnline);
    // Losing the status frames ends online work on the computer's side only: no stop command
    // follows.
    EXPECT_EQ(sent(), before) << "the instrument is not told anything";
  }
}

TEST_F(Online, QuickOnOffDropsTheAnswerToTheStart) {
  session.online.BtnOnLineClick();
  // The second click comes before any answer is processed, so both answers find the link idle and
  // the page never gets a frame.
  session.online.BtnOnLineClick();
  platform.processPending();
  EXPECT_EQ(commands(), (std::vector<Command>{kStart, kStop}));
  EXPECT_EQ(window.message, QStringLiteral(" "));
  EXPECT_EQ(window[Ctl::LabelA].color, clGray);
  EXPECT_EQ(session.link.LinkState, StateIdle);
}

TEST_F(Online, WithoutTheInstrumentTheButtonDoesNothing) {
  platform.unplug(path);
  platform.processPending();
  ASSERT_FALSE(session.link.DeviceConnected);
  // A copy of the whole fake window, taken after the unplugging, so that only changes made by the
  // click would show up.
  const auto before = window;
  session.online.BtnOnLineClick();
  EXPECT_EQ(sent(), 0u);
  EXPECT_FALSE(session.online.OnlineActive);
  EXPECT_EQ(window.activePage, before.activePage);
  EXPECT_EQ(window.message, before.message);
  EXPECT_EQ(window[Ctl::BtnTrans].enabled, before[Ctl::BtnTrans].enabled);
  EXPECT_EQ(window.timerEnabled, before.timerEnabled);
}

TEST_F(Online, UnplugStopsThePollsAndReplugResumesThem) {
  click();
  tick();
  platform.unplug(path);
  platform.processPending();
  ASSERT_FALSE(session.link.DeviceConnected);
  const size_t before = sent();
  // The clock goes on while the instrument is away, but these two ticks add nothing to what was
  // sent.
  tick();
  tick();
  EXPECT_EQ(sent(), before);
  EXPECT_TRUE(session.online.OnlineActive);
  // Unplugging clears only the connection flag and leaves online work switched on, which is why
  // polling resumes without another click.
  EXPECT_EQ(session.link.LinkState, StateOnline);
  EXPECT_TRUE(window.timerEnabled);
  EXPECT_EQ(window[Ctl::BtnOnLine].text, QStringLiteral("断开联机"));

  path = platform.plugInstrument(&instrument);
  platform.processPending();
  ASSERT_TRUE(session.link.DeviceConnected);
  tick(sim::OnlineScript::kCalibration);
  // One poll dates from before the unplugging and one from after the replug.
  EXPECT_EQ(commands(), (std::vector<Command>{kStart, kPoll, kPoll})) << "no new start";
  EXPECT_EQ(window[Ctl::LabelB].color, clLime) << "the instrument's run went on meanwhile";
}

TEST_F(Online, FileNameIsKeptWhileOnlineWorkIsOffAndOn) {
  click();
  // Jumps straight to the set-up stage, whose frame supplies the file name without a number.
  tick(sim::OnlineScript::kOpenSetUp);
  ASSERT_EQ(session.online.CurrentFileName, QStringLiteral("LEAF"));
  click();
  click();
  EXPECT_EQ(session.online.CurrentFileName, QStringLiteral("LEAF"));
  // The gas frame brings only the number, here 7. The page joins it to the remembered name, padded
  // to four digits, giving LEAF0007.
  instrument.send(FrameBytes(5).u16(online::frame_offset::FileNumber, 7).b);
  platform.processPending();
  EXPECT_EQ(window[Ctl::EditD1].text, QStringLiteral("LEAF0007"));
}

TEST_F(Online, ExitSendsOneStopOnlyWhileOnline) {
  const struct {
    const char* what;
    bool on, unplugged;
    std::vector<Command> sentOnExit;
  } cases[] = {
      {"online", true, false, {kStop}},
      {"off", false, false, {}},
      {"online, instrument away", true, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clicks only if the state left by the row before is not the one wanted, since the button
    // toggles.
    if (session.online.OnlineActive != c.on) click();
    if (c.unplugged) {
      platform.unplug(path);
      platform.processPending();
    }
    // Cleared after the preparation, so that a start or stop sent by the click above is not taken
    // for something the exit sent.
    instrument.clearReceived();
    exits = 0;
    session.exitProgram();
    EXPECT_EQ(commands(), c.sentOnExit);
    // The exit action runs once in every row, whether or not a stop could be sent.
    EXPECT_EQ(exits, 1);
  }
}

}  // namespace

namespace {

// Three runs of the simulated instrument: each open-path gas stage settles
// before its result, and the result keeps the verdict of its last gas frame;
// the closed path is not judged. Every frame has the computer's clock.
TEST_F(Online, EachResultKeepsTheVerdictItWasTakenUnder) {
  const QDateTime start(QDate(2026, 12, 15), QTime(14, 32), Qt::OffsetFromUTC, 3600);
  // Replaces the computer's clock with a fixed start plus the run's seconds, so 1.5 s gives 1500
  // ms after the start and the times can be compared exactly.
  session.online.wallClock = [&](double seconds) { return start.addMSecs(qint64(seconds * 1000)); };
  std::vector<online::LiveFrame> frames;
  session.online.addFrameListener([&](const online::LiveFrame& f) { frames.push_back(f); });
  click();
  while (frames.empty() || frames.back().seconds < 3 * sim::OnlineScript::kRunSeconds) tick();

  int openResults = 0, closedResults = 0;
  // Starts at 1 because each frame is compared with the one before it to find where a stage
  // begins.
  for (size_t i = 1; i < frames.size(); ++i) {
    const online::LiveFrame& f = frames[i];
    const online::LiveFrame& before = frames[i - 1];
    EXPECT_EQ(f.clock, start.addMSecs(qint64(f.seconds * 1000)));
    const uint16_t stage = f.stage();
    // The verdict is present in the open path's gas and results stages and absent from the others,
    // the closed path included.
    EXPECT_EQ(f.stability.has_value(), stage == online::StageOpenGas || stage == online::StageOpenResults) << stage;
    // Picks the first frame of an open gas stage. It must be unstable even in the second and third
    // runs, so no verdict carries over from the run before.
    if (stage == online::StageOpenGas && before.stage() != stage) {
      ASSERT_TRUE(f.stability);
      EXPECT_FALSE(f.stability->stable) << "not yet judged at " << f.seconds;
    }
    // Lets through only the first frame of a results stage, so a result that stays on the page for
    // many polls is counted once.
    if (!online::isResultsStage(stage) || before.stage() == stage) continue;
    if (stage == online::StageClosedResults) {
      ++closedResults;
      continue;
    }
    ++openResults;
    SCOPED_TRACE(f.seconds);
    ASSERT_TRUE(f.stability && before.stability);
    EXPECT_TRUE(f.stability->stable) << "settled before the result";
    EXPECT_GT(f.stability->heldSeconds, 0);
    // Exact equality is meant: the result carries the same verdict on, and one worked out again
    // with another frame could hold a longer time or a different spread.
    EXPECT_EQ(f.stability->heldSeconds, before.stability->heldSeconds) << "the last gas frame's verdict";
    EXPECT_EQ(f.stability->of[0].stats.sd, before.stability->of[0].stats.sd);
    // It stays with the result while the results stage lasts.
    for (size_t j = i + 1; j < frames.size() && frames[j].stage() == stage; ++j)
      EXPECT_EQ(frames[j].stability->heldSeconds, f.stability->heldSeconds);
  }
  // Each of the three runs has one open and one closed result. The counts also make sure that the
  // checks inside the loop were really reached.
  EXPECT_EQ(openResults, 3);
  EXPECT_EQ(closedResults, 3);
}

}  // namespace
