// 文件 → 导出数据包… in the host window: the dialog's choices checked as they
// are typed, and the package of what the window holds (both tables of the
// downloaded bytes, the light-response window's fits, the user's methods)
// written off the GUI thread where the save dialog said.
#include "app/Unit1.h"
#include "app/analysis_window.h"
#include "app/main_window.h"
#include "app/package_dialog.h"
#include "download/download.h"
#include "link/protocol.h"
#include "sim/sample_memory.h"
#include "sim/sim_instrument.h"
#include "sim/sim_platform.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A file that cannot be opened reads as empty, so a missing file fails the content checks below
// instead of stopping the test.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(PackageDialog, TheSaveButtonWaitsForAPrefixAndAnOffsetThatHold) {
  // The offset may be left empty, the prefix may not. A space, a leading digit and non-ASCII
  // letters each spoil a prefix. An offset needs a sign and two-digit hours, and "+15:00" has the
  // right form but is out of range.
  const struct {
    const char* prefix;
    const char* offset;
    bool ok;
  } cases[] = {{"GH_O_20240618", "", true},
               {"GH_O_20240618", "+08:00", true},
               {"GH_O_20240618", "-03:30", true},
               {"leaf 1", "", false},
               {"1leaf", "", false},
               {"", "", false},
               {"叶片", "", false},
               {"LEAF", "8", false},
               {"LEAF", "+8:00", false},
               {"LEAF", "+15:00", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.prefix) + " / " + c.offset);
    app::PackageDialog d(QStringLiteral("X"));
    d.prefixEdit()->setText(QString::fromUtf8(c.prefix));
    d.offsetEdit()->setText(QLatin1String(c.offset));
    // Read straight after setText with no event loop in between, so the dialog has to check on
    // each change of the text.
    EXPECT_EQ(d.buttons()->button(QDialogButtonBox::Ok)->isEnabled(), c.ok);
  }
  app::PackageDialog d(QStringLiteral("X"));
  EXPECT_EQ(d.windowTitle(), QStringLiteral("导出数据包 - Phylomet"));
  // The search goes through all levels, so it reaches the button box's own buttons, and an input
  // added later without an accessible name fails here.
  for (QWidget* w : d.findChildren<QWidget*>()) {
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QRadioButton*>(w) || qobject_cast<QPushButton*>(w)) {
      EXPECT_FALSE(w->accessibleName().isEmpty()) << w->metaObject()->className();
    }
  }
}

// Members are destroyed in reverse order, so the window goes before the instrument and the
// platform declared above it. Keep that order when adding members.
struct PackageHost : ::testing::Test {
  sim::SimPlatform platform;
  sim::SimInstrument instrument{sim::sampleMemory()};
  TForm1* form = new TForm1(platform);
  app::MainWindow window{form};
  QTemporaryDir dir;

  void SetUp() override {
    platform.plugInstrument(&instrument);
    window.show();
    // The plugged instrument has to be noticed before the download button is clicked.
    platform.processPending();
    form->BtnTrans->click();
    // At most 50 rounds, so a download that stalls fails the assertion below instead of hanging
    // the test.
    for (int i = 0; i < 50 && form->session().link.LinkState != ilink::StateIdle; ++i) platform.processPending();
    ASSERT_TRUE(form->table().filled());
  }
  QString path(const QString& name) const { return dir.filePath(name); }
};

TEST_F(PackageHost, ThePackageHoldsWhatTheWindowHolds) {
  window.actionLightResponse->trigger();
  auto* analysis = window.findChild<app::AnalysisWindow*>();
  ASSERT_NE(analysis, nullptr);
  analysis->togglePoint(0, 0);  // one point left out, as the user did
  const size_t fits = analysis->resultFits().size();
  // With no fits, the comparison of parameter rows at the end would prove nothing.
  ASSERT_GT(fits, 0u);
  const struct {
    const char* what;
    bool zip;
    const char* target;
  } cases[] = {{"a folder", false, "pkg"}, {"a zip", true, "pkg.zip"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QString proposed;
    // This hook and the next stand in for the user at the two dialogs, and true means accepted.
    // They hold the pass's variables by reference, so the package must be finished before the pass
    // ends.
    window.runPackageDialog = [&](app::PackageDialog& d) {
      d.prefixEdit()->setText(QStringLiteral("Leaf_A"));
      d.offsetEdit()->setText(QStringLiteral("+08:00"));
      d.methodsEdit(QStringLiteral("plantType"))->setText(QStringLiteral("C3 grass"));
      (c.zip ? d.zipButton() : d.folderButton())->setChecked(true);
      return true;
    };
    window.runFileDialog = [&](QFileDialog& d) {
      // The proposed name has to be read before selectFile replaces it.
      proposed = QFileInfo(d.selectedFiles().value(0)).fileName();
      d.selectFile(path(QLatin1String(c.target)));
      return true;
    };
    // Set up before the trigger, so that the signal cannot be missed.
    QSignalSpy saved(&window, &app::MainWindow::packageSaved);
    ASSERT_TRUE(window.actionExportPackage->isEnabled());
    window.actionExportPackage->trigger();
    EXPECT_FALSE(window.actionExportPackage->isEnabled()) << "one package at a time";
    ASSERT_TRUE(saved.wait(60000));
    ASSERT_TRUE(saved.first().first().toBool()) << window.statusLine->text().toStdString();
    EXPECT_EQ(proposed, c.zip ? QStringLiteral("Leaf_A.zip") : QStringLiteral("Leaf_A"));
    EXPECT_TRUE(QFileInfo(path(QLatin1String(c.target))).exists());
  }
  const QString pkg = path(QStringLiteral("pkg"));
  const QByteArrayView raw = form->session().download.rawBytes();
  EXPECT_EQ(readAll(pkg + "/Leaf_A_instrument_output.bin"), QByteArray(raw.data(), raw.size()))
      << "the bytes as downloaded";
  EXPECT_TRUE(QFileInfo::exists(pkg + "/Leaf_A_closed_path.csv")) << "both tables of the bytes";
  // The line feeds on both sides make this match a whole row, not a part of a longer one.
  EXPECT_TRUE(readAll(pkg + "/Leaf_A_methods_survey.csv").contains("\nplantType,C3 grass\n"));
  EXPECT_TRUE(readAll(pkg + "/Leaf_A_flmd.csv").contains("UTC+08:00"));
  // Trimming drops the last line feed, which would otherwise add an empty entry. One line is the
  // header: three fits make four lines.
  const QList<QByteArray> params = readAll(pkg + "/Leaf_A_AQ_parameters.csv").trimmed().split('\n');
  EXPECT_EQ(size_t(params.size() - 1), fits) << "the light-response window's fits";
  const QByteArray curves = readAll(pkg + "/Leaf_A_AQ_curves.csv");
  // The mark is a 1 in the last column, and togglePoint was called for a single point, so exactly
  // one row ends this way.
  EXPECT_EQ(curves.count(",1\n"), 1) << "the point left out is marked";
  const QByteArray instrumentFile = readAll(pkg + "/Leaf_A_instrument.csv");
  EXPECT_TRUE(instrumentFile.contains(form->session().link.ActiveDevice->Attributes().serial.toUtf8()));
}

}  // namespace
