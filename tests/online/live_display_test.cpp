// The online page: one branch per stage, what each branch sets and what it
// leaves as the frames before left it.
#include "online/live_display.h"

#include "common/number_format.h"
#include "frame_bytes.h"
#include "support/fake_window.h"

#include <QLocale>
#include "support/locale_pin.h"

#include <gtest/gtest.h>

using common::clGray;
using common::clLime;
using common::Ctl;
using online_testing::FrameBytes;
using testing_support::FakeWindow;
namespace off = online::frame_offset;

namespace {

// The expected texts are spelled out here, so a change of wording on the page fails these tests.
const QString kWarmUpText = QStringLiteral("预热的目的是等待仪器各部件达到稳定的工作状态。");
const QString kZeroText = QStringLiteral("调零:在[IN][OUT]口接入碱石灰管，然后按[开始调零]。");
const QString kSpanText = QStringLiteral("调满:在[IN]口通入已知CO2浓度的气体并输入其浓度值，然后按[开始调满]。");
const QString kDemoText = QStringLiteral("联机功能可用于演示CO2分析器校准及光合开/闭路测量过程。");

// Has to differ from clLime and clGray, or a label that was wrongly coloured could pass as
// untouched.
constexpr uint32_t kUntouched = 0x123456;
// The order matters: position i here is read against character i of a case's panels string.
const Ctl kPanels[] = {Ctl::GroupBox2, Ctl::GroupBox3, Ctl::GroupBox4, Ctl::GroupBox5};
// Same order as the characters of a case's colours string.
const Ctl kStageLabels[] = {Ctl::LabelA, Ctl::LabelB, Ctl::LabelC};
// Rows 3, 5 and 7 of the parameter panel. Set-up frames hide them and gas frames show them again.
const Ctl kRightColumn[] = {Ctl::LabelP3, Ctl::EditD3,  Ctl::LabelD3, Ctl::LabelP5, Ctl::EditD5,
                            Ctl::LabelD5, Ctl::LabelP7, Ctl::EditD7,  Ctl::LabelD7};
const Ctl kGsCi[] = {Ctl::EditGs, Ctl::LabelGs, Ctl::LabelGsD, Ctl::EditCi, Ctl::LabelCi, Ctl::LabelCiD};

// Holds what lasts from one frame to the next: the window and the kept file name. Each test starts
// with new ones, but assigning a new FakeWindow within a test resets only the window and leaves
// fileName as it was.
struct Display : ::testing::Test {
  FakeWindow w;
  QString fileName;

  // fileName goes in with every frame: set-up stages replace it, gas stages put it in front of the
  // file number.
  void show(const FrameBytes& f) { online::ShowWorkAndMeasInfo(w, f.frame(), fileName); }

  // A realistic open-path (5) or closed-path (8) reading.
  static FrameBytes gas(uint16_t stage, uint16_t co2b = 371) {
    // The frame's own name field stays NUL, so any name shown with a reading must come from
    // fileName. Most values are scaled integers: pressure 1013 shows as 1.013, air temperature 253
    // as 25.3 and RHA 425 as 42.5. A co2b of 0 stands for a reading whose second gas panel stays
    // hidden.
    FrameBytes f(stage);
    f.u16(off::FileNumber, 12)
        .f32(off::FlowOrVolume, stage == 5 ? 0.5f : 0.25f)
        .f32(off::LeafArea, 6.0f)
        .u16(off::Pressure, 1013)
        .u16(off::PAR, 1200)
        .u16(off::AirTemp, 253)
        .u16(off::LeafTemp, 261)
        .u16(off::TimerSeconds, 17)
        .u16(off::CO2A, 401)
        .u16(off::CO2B, co2b)
        .u16(off::RHA, 425)
        .u16(off::RHB, 1000);
    return f;
  }
  // Stage 4 is the open path, 7 the closed one. Both use the same float field, as a flow in the
  // first and a chamber volume in the second.
  static FrameBytes setUp(uint16_t stage, const std::string& name) {
    FrameBytes f(stage);
    f.name(name).f32(off::FlowOrVolume, stage == 4 ? 0.5f : 0.25f).f32(off::LeafArea, 6.0f).u16(off::PAR, 1200);
    return f;
  }
  static FrameBytes results(uint16_t stage) {
    // Values that tell rounding from cutting: 3.256 must show as 3.26 and 251.66 as 251.7, while
    // -1.234 becomes -1.23.
    FrameBytes f(stage);
    f.f32(off::Pn, -1.234f).f32(off::Tr, 3.256f).f32(off::Gs, 231.449f).f32(off::Ci, 251.66f);
    return f;
  }
};

// Stage labels and panels per stage: 'L' lime, 'G' grey, 'S' shown, 'H' hidden,
// '-' untouched; the message panel's lines, empty when untouched. Each case
// runs on a page primed once with every panel shown and once with every panel
// hidden, so "untouched" cannot pass for "shown" or "hidden".
TEST_F(Display, EachStageSetsItsColoursPanelsAndMessages) {
  const struct {
    const char* what;
    // Stage 0x0102 has the low byte 2, so a decoder that read only one byte of the stage would
    // take it for a warm-up.
    FrameBytes frame;
    const char* colours;  // LabelA, LabelB, LabelC
    const char* panels;   // GroupBox2 .. GroupBox5
    // For calibration the timer picks the text: at 0 the instructions appear, even with CO2A at
    // 3010; otherwise the lines are CO2B as the target, CO2A and the timer. In the unsigned case a
    // signed 16-bit read would give -1 for 65535 and -25536 for 40000.
    QStringList lines;
  } cases[] = {
      {"warm-up", FrameBytes(2).u16(off::TimerSeconds, 35), "LGG", "HHHH", {kWarmUpText, QStringLiteral("计时[S]:35")}},
      {"calibration, instructions",
       FrameBytes(10).u16(off::CO2A, 3010).u16(off::CO2B, 400),
       "GLG",
       "HHHH",
       {kZeroText, QStringLiteral(" "), kSpanText}},
      {"calibration, readings",
       FrameBytes(10).u16(off::TimerSeconds, 12).u16(off::CO2A, 3010),
       "GLG",
       "HHHH",
       {QStringLiteral("CO2-->0 ppm"), QStringLiteral("3010"), QStringLiteral("12")}},
      {"calibration, unsigned",
       FrameBytes(10).u16(off::TimerSeconds, 65535).u16(off::CO2A, 40000).u16(off::CO2B, 65535),
       "GLG",
       "HHHH",
       {QStringLiteral("CO2-->65535 ppm"), QStringLiteral("40000"), QStringLiteral("65535")}},
      {"open set-up", setUp(4, "LEAF"), "GGL", "SHHH", {}},
      {"closed set-up", setUp(7, "A1"), "GGL", "SHHH", {}},
      {"open gas", gas(5), "---", "-SS-", {}},
      {"open gas, no CO2B", gas(5, 0), "---", "-SH-", {}},
      {"closed gas", gas(8), "---", "-SS-", {}},
      {"closed gas, no end gas yet", gas(8, 0), "---", "-SH-", {}},
      {"open results", results(6), "---", "---S", {}},
      {"closed results", results(9), "---", "---S", {}},
      {"stage 3", FrameBytes(3), "GGG", "HHHH", {kDemoText}},
      {"stage 0", FrameBytes(0), "GGG", "HHHH", {kDemoText}},
      {"stage 0x0102", FrameBytes(0x0102), "GGG", "HHHH", {kDemoText}},
      {"stage 65535", FrameBytes(65535), "GGG", "HHHH", {kDemoText}},
  };
  for (const auto& c : cases) {
    for (bool primedVisible : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (primedVisible ? ", panels shown before" : ", panels hidden before"));
      // A new window for each run, so no colour, panel or message from the case before can satisfy
      // a check.
      w = FakeWindow();
      for (Ctl l : kStageLabels) w[l].color = kUntouched;
      for (Ctl p : kPanels) w[p].visible = primedVisible;
      w.message = QStringLiteral("before");
      show(c.frame);
      for (int i = 0; i < 3; ++i) {
        // Any character other than 'L' or 'G' expects the priming colour to be still there.
        const uint32_t want = c.colours[i] == 'L' ? clLime : c.colours[i] == 'G' ? clGray : kUntouched;
        EXPECT_EQ(w[kStageLabels[i]].color, want) << common::ctlName(kStageLabels[i]);
      }
      for (int i = 0; i < 4; ++i) {
        // An untouched panel must keep its primed state. For open results, "---S", GroupBox2 is
        // expected shown in the first pass and hidden in the second; only GroupBox5 is shown in
        // both.
        const bool want = c.panels[i] == 'S' || (c.panels[i] == '-' && primedVisible);
        EXPECT_EQ(w[kPanels[i]].visible, want) << common::ctlName(kPanels[i]);
      }
      // A case without lines expects the priming text, which proves that the stage did not write
      // to the message panel at all.
      EXPECT_EQ(w.messageLines(), c.lines.isEmpty() ? QStringList{QStringLiteral("before")} : c.lines);
    }
  }
}

TEST_F(Display, SetUpStagesLabelTheParameterPanel) {
  const struct {
    uint16_t stage;
    QString labelC, prompt2, unit2;
  } cases[] = {
      {4, QStringLiteral("光合测量(开路)"), QStringLiteral("空气流量:"), QStringLiteral("L/min")},
      {7, QStringLiteral("光合测量(闭路)"), QStringLiteral("叶室容积:"), QStringLiteral("L")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stage);
    w = FakeWindow();
    // The four bytes are 玉米 in GBK, two bytes per character. The other four bytes of the field are
    // NUL and must not show up in the name.
    show(setUp(c.stage, "\xD3\xF1\xC3\xD7"));
    EXPECT_EQ(w[Ctl::LabelC].text, c.labelC);
    EXPECT_EQ(w[Ctl::LabelP1].text, QStringLiteral("文件名:"));
    EXPECT_EQ(w[Ctl::LabelP2].text, c.prompt2);
    EXPECT_EQ(w[Ctl::LabelD2].text, c.unit2);
    EXPECT_EQ(w[Ctl::LabelP4].text, QStringLiteral("叶片面积:"));
    EXPECT_EQ(w[Ctl::LabelD4].text, QStringLiteral("cm2"));
    EXPECT_EQ(w[Ctl::LabelP6].text, QStringLiteral("LED光源:"));
    EXPECT_EQ(w[Ctl::LabelD6].text, QStringLiteral("umol/(m2s)"));
    EXPECT_EQ(w[Ctl::EditD1].text, QStringLiteral("玉米"));
    EXPECT_EQ(fileName, QStringLiteral("玉米"));
    EXPECT_EQ(w[Ctl::EditD2].text, c.stage == 4 ? QStringLiteral("0.50") : QStringLiteral("0.25"));
    EXPECT_EQ(w[Ctl::EditD4].text, QStringLiteral("6.00"));
    EXPECT_EQ(w[Ctl::EditD6].text, QStringLiteral("1200"));
    // Only rows 1, 2, 4 and 6 have a value at set-up, so the rest of the panel is hidden.
    for (Ctl r : kRightColumn) EXPECT_FALSE(w[r].visible) << common::ctlName(r);
    // The left column is not touched: it stays as the window made it.
    EXPECT_TRUE(w[Ctl::EditD2].visible);
  }
}

TEST_F(Display, GasStagesFillEveryRowAndBothGasPanels) {
  const struct {
    uint16_t stage;
    // units has six entries against seven prompts and texts, because row 1, the file name, has no
    // unit. Row 7 differs by path: leaf temperature 26.1 for the open one, the timer's 17 for the
    // closed one.
    QStringList prompts, units, texts;
    QString gas1, gas2;
  } cases[] = {
      {5,
       {"文件名:", "空气流量:", "叶面积:", "大气压强:", "PAR:", "空气温度:", "叶片温度:"},
       {"L/min", "cm2", "bar", "umol/(m2s)", "℃", "℃"},
       {"ABC0012", "0.50", "6.00", "1.013", "1200", "25.3", "26.1"},
       "参考气",
       "测量气"},
      {8,
       {"文件名:", "叶室容积:", "叶面积:", "大气压强:", "PAR:", "空气温度:", "测量计时:"},
       {"L", "cm2", "bar", "umol/(m2s)", "℃", "S"},
       {"ABC0012", "0.25", "6.00", "1.013", "1200", "25.3", "17"},
       "起始气",
       "终止气"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stage);
    w = FakeWindow();
    // Stands in for an earlier set-up frame; with file number 12 it gives ABC0012.
    fileName = QStringLiteral("ABC");
    // The state a set-up frame leaves behind. Without it the visibility check below could pass on
    // a page where the reading showed nothing.
    for (Ctl r : kRightColumn) w[r].visible = false;
    show(gas(c.stage));
    for (int row = 1; row <= 7; ++row) {
      // The control is found by arithmetic on the enum, so LabelP1 to LabelP7, EditD1 to EditD7
      // and LabelD2 to LabelD7 must each stay consecutive and in row order in Ctl.
      EXPECT_EQ(w[Ctl(int(Ctl::LabelP1) + row - 1)].text, c.prompts[row - 1]) << row;
      EXPECT_EQ(w[Ctl(int(Ctl::EditD1) + row - 1)].text, c.texts[row - 1]) << row;
      if (row >= 2) {
        // Units begin at row 2, hence the offset of 2: row 2 reads units[0].
        EXPECT_EQ(w[Ctl(int(Ctl::LabelD2) + row - 2)].text, c.units[row - 2]) << row;
      }
    }
    for (Ctl r : kRightColumn) EXPECT_TRUE(w[r].visible) << common::ctlName(r);
    EXPECT_EQ(w[Ctl::GroupBox3].text, c.gas1);
    EXPECT_EQ(w[Ctl::GroupBox4].text, c.gas2);
    EXPECT_EQ(w[Ctl::EditCO2A].text, QStringLiteral("401"));
    EXPECT_EQ(w[Ctl::EditCO2B].text, QStringLiteral("371"));
    EXPECT_EQ(w[Ctl::EditRHA].text, QStringLiteral("42.5"));
    EXPECT_EQ(w[Ctl::EditRHB].text, QStringLiteral("100.0"));
    EXPECT_EQ(fileName, QStringLiteral("ABC")) << "only the set-up stages change the name";
  }
}

TEST_F(Display, ResultsShowGsAndCiOnlyForTheOpenPath) {
  // The window is not reset between the two stages, so stage 9 has to hide the Gs and Ci controls
  // that stage 6 has just shown.
  for (uint16_t stage : {6, 9}) {
    SCOPED_TRACE(stage);
    show(results(stage));
    EXPECT_EQ(w[Ctl::EditPn].text, QStringLiteral("-1.23"));
    EXPECT_EQ(w[Ctl::EditTr].text, QStringLiteral("3.26"));
    EXPECT_EQ(w[Ctl::EditGs].text, QStringLiteral("231.45"));  // filled when hidden, too
    // Ci has one decimal, the other three results have two.
    EXPECT_EQ(w[Ctl::EditCi].text, QStringLiteral("251.7"));
    for (Ctl c : kGsCi) EXPECT_EQ(w[c].visible, stage == 6) << common::ctlName(c);
  }
}

TEST_F(Display, OpenMeasurementBuildsUpThePage) {
  show(FrameBytes(2).u16(off::TimerSeconds, 20));
  show(setUp(4, "LEAF"));
  show(gas(5));
  show(results(6));
  // Each stage adds its own part: set-up shows GroupBox2, the reading GroupBox3 and GroupBox4, the
  // results GroupBox5. None may hide what an earlier one showed.
  for (Ctl p : kPanels) EXPECT_TRUE(w[p].visible) << common::ctlName(p);
  EXPECT_EQ(w[Ctl::LabelC].color, clLime);
  EXPECT_EQ(w[Ctl::LabelA].color, clGray);
  // LEAF was kept from the set-up frame, 0012 came with the reading.
  EXPECT_EQ(w[Ctl::EditD1].text, QStringLiteral("LEAF0012"));
  // Still the warm-up's message, since set-up, reading and results leave that panel alone.
  EXPECT_EQ(w.messageLines(), (QStringList{kWarmUpText, QStringLiteral("计时[S]:20")}));

  // Closed results straight after open ones: only the Gs and Ci controls disappear, Pn and Tr
  // stay.
  show(results(9));
  for (Ctl c : kGsCi) EXPECT_FALSE(w[c].visible) << common::ctlName(c);
  for (Ctl c : {Ctl::EditPn, Ctl::EditTr, Ctl::LabelPn, Ctl::LabelTr}) EXPECT_TRUE(w[c].visible);

  // A warm-up after the measurement clears the panels but keeps the texts.
  show(FrameBytes(2));
  for (Ctl p : kPanels) EXPECT_FALSE(w[p].visible) << common::ctlName(p);
  EXPECT_EQ(w[Ctl::LabelC].text, QStringLiteral("光合测量(开路)"));
  EXPECT_EQ(w[Ctl::GroupBox3].text, QStringLiteral("参考气"));
  EXPECT_EQ(w[Ctl::EditD1].text, QStringLiteral("LEAF0012"));
  EXPECT_EQ(w[Ctl::LabelA].color, clLime);
}

// The second row means volume or flow depending on the path. A reading must therefore write its
// prompt and unit itself and not rely on the last set-up frame, which here was for the other path.
TEST_F(Display, ClosedSetUpThenOpenReadingSetsRowTwoAgain) {
  show(setUp(7, "A1"));
  EXPECT_EQ(w[Ctl::LabelP2].text, QStringLiteral("叶室容积:"));
  EXPECT_EQ(w[Ctl::LabelD2].text, QStringLiteral("L"));
  show(gas(5));
  EXPECT_EQ(w[Ctl::LabelP2].text, QStringLiteral("空气流量:"));
  EXPECT_EQ(w[Ctl::LabelD2].text, QStringLiteral("L/min"));
  EXPECT_EQ(w[Ctl::LabelC].text, QStringLiteral("光合测量(闭路)")) << "readings do not touch the stage column";
}

TEST_F(Display, ReadingBeforeAnySetUpShowsOnlyTheNumber) {
  show(FrameBytes(2));
  show(gas(5));
  // No set-up frame has come yet, so the kept name is empty and only the padded number remains.
  EXPECT_EQ(w[Ctl::EditD1].text, QStringLiteral("0012"));
  EXPECT_FALSE(w[Ctl::GroupBox2].visible) << "filled, but hidden until a set-up frame";
  EXPECT_TRUE(w[Ctl::GroupBox3].visible);
  show(setUp(4, "LEAF"));
  EXPECT_TRUE(w[Ctl::GroupBox2].visible);
}

TEST_F(Display, FileNumberAfterTheKeptName) {
  // The number is padded to at least four digits but never cut: 12 gives 0012, 12345 keeps all
  // five. 65535 checks that it is read as unsigned.
  const struct {
    uint16_t number;
    const char* text;
  } cases[] = {{0, "ABC0000"}, {12, "ABC0012"}, {9999, "ABC9999"}, {12345, "ABC12345"}, {65535, "ABC65535"}};
  // One set-up frame serves all the cases. Each number must follow the kept name, not the text
  // already in the box, which would otherwise grow with each reading.
  show(setUp(4, "ABC"));
  for (const auto& c : cases) {
    show(gas(8).u16(off::FileNumber, c.number));
    EXPECT_EQ(w[Ctl::EditD1].text, QString::fromLatin1(c.text));
  }
}

// The panel's visibility is decided anew by each reading: hidden at 0, shown once a value arrives.
TEST_F(Display, SecondGasPanelFollowsCO2B) {
  show(gas(5, 0));
  EXPECT_TRUE(w[Ctl::GroupBox3].visible);
  EXPECT_FALSE(w[Ctl::GroupBox4].visible);
  show(gas(5, 400));
  EXPECT_TRUE(w[Ctl::GroupBox4].visible);
  EXPECT_EQ(w[Ctl::EditCO2B].text, QStringLiteral("400"));
}

// An unlisted stage resets panels, colours and message even when a complete measurement is on the
// page.
TEST_F(Display, UnlistedStageAfterResultsClearsThePage) {
  show(setUp(4, "LEAF"));
  show(gas(5));
  show(results(6));
  show(FrameBytes(3));
  for (Ctl p : kPanels) EXPECT_FALSE(w[p].visible) << common::ctlName(p);
  for (Ctl l : kStageLabels) EXPECT_EQ(w[l].color, clGray) << common::ctlName(l);
  EXPECT_EQ(w.message, kDemoText);
}

TEST_F(Display, NumbersRoundAndUseTheLocaleSeparator) {
  // Air temperature 65535 must give 6553.5, so it is unsigned. A flow of -0.004 rounds to zero and
  // must show as 0.00, without a minus sign.
  const struct {
    uint16_t pressure, airTemp;
    float flow;
    const char *pressureText, *airText, *flowText;
  } cases[] = {
      {1013, 0, 0.506f, "1.013", "0.0", "0.51"},
      {0, 65535, 12.344f, "0.000", "6553.5", "12.34"},
      {850, 151, -0.004f, "0.850", "15.1", "0.00"},
  };
  for (const auto& c : cases) {
    show(gas(5).u16(off::Pressure, c.pressure).u16(off::AirTemp, c.airTemp).f32(off::FlowOrVolume, c.flow));
    EXPECT_EQ(w[Ctl::EditD4].text, QString::fromLatin1(c.pressureText));
    EXPECT_EQ(w[Ctl::EditD6].text, QString::fromLatin1(c.airText));
    EXPECT_EQ(w[Ctl::EditD2].text, QString::fromLatin1(c.flowText));
  }

  // Under a German locale the decimal sign becomes a comma, while whole numbers such as CO2A look
  // the same.
  testing_support::pinLocale(QLocale(QLocale::German, QLocale::Germany));
  show(gas(5));
  EXPECT_EQ(w[Ctl::EditD4].text, QStringLiteral("1,013"));
  EXPECT_EQ(w[Ctl::EditRHA].text, QStringLiteral("42,5"));
  EXPECT_EQ(w[Ctl::EditCO2A].text, QStringLiteral("401"));
  // Back to the C locale, since other tests here expect a decimal point. The checks above are
  // EXPECTs, which carry on after a failure, so this line is reached even when one of them fails.
  testing_support::pinLocale(QLocale::c());
}

}  // namespace
