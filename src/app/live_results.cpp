/*
 * Builds the results table from a stream of live frames and supplies the words, units and colours
 * for stability verdicts. Frames must arrive in order, because follow() compares each one with the
 * stage, session and file name remembered from earlier calls. A gas frame only updates that
 * memory; the frame that enters a results stage turns it, together with its own values and
 * verdict, into a row. The free functions take their translations from the same context as the
 * table's own texts.
 */
#include "app/live_results.h"

#include "app/table_copy.h"

#include "common/number_format.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <cmath>

namespace app {

using online::Field;
using online::Quantity;

// The quantity is the index into the table, so the rows must stay in the order of
// online::Quantity, and q must be a real quantity, as the index is not checked. Units are read as
// Latin-1, so a unit with other characters would come out garbled.
QuantityText quantityText(Quantity q) {
  // The name is translated when shown; the table holds the source text.
  static constexpr const char* kTexts[online::kQuantityCount][3] = {
      {QT_TRANSLATE_NOOP("app::LiveChartWindow", "测量气CO2"), "ppm/min", "ppm"},
      {QT_TRANSLATE_NOOP("app::LiveChartWindow", "CO2差值"), "ppm/min", "ppm"},
      {QT_TRANSLATE_NOOP("app::LiveChartWindow", "测量气RH"), "%/min", "%"},
  };
  const auto& t = kTexts[size_t(q)];
  return {QCoreApplication::translate("app::LiveChartWindow", t[0]), QString::fromLatin1(t[1]),
          QString::fromLatin1(t[2])};
}

QString verdictWord(bool stable) {
  return stable ? QCoreApplication::translate("app::LiveChartWindow", "稳定")
                : QCoreApplication::translate("app::LiveChartWindow", "未稳定");
}

// None leaves the switch and takes the grey after it, as would a value outside the enum. The
// colours are opaque 0xRRGGBB values.
QColor verdictBackground(VerdictShade shade) {
  switch (shade) {
    case VerdictShade::Stable: return QColor::fromRgb(0x2e7d32);
    case VerdictShade::Unstable: return QColor::fromRgb(0xc62828);
    case VerdictShade::None: break;
  }
  return QColor::fromRgb(0x9e9e9e);
}

LiveResults::LiveResults(QWidget* parent) : QTreeWidget(parent) {
  setAccessibleName(QCoreApplication::translate("app::LiveChartWindow", "测量结果"));
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  // A range of rows to copy into a spreadsheet.
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setColumnCount(ColumnCount);
  setHeaderLabels({QCoreApplication::translate("app::LiveChartWindow", "时间"),
                   QCoreApplication::translate("app::LiveChartWindow", "文件名"),
                   QCoreApplication::translate("app::LiveChartWindow", "方式"), QStringLiteral("Pn"),
                   QStringLiteral("Tr"), QStringLiteral("Gs"), QStringLiteral("Ci"),
                   QCoreApplication::translate("app::LiveChartWindow", "稳定性")});
  header()->setStretchLastSection(true);
  header()->setDefaultAlignment(Qt::AlignCenter);
  // Room for the widest value of each column from the start.
  const QFontMetrics fm(font());
  // The entries follow the order of Column. The last one is a filler: the loop below stops before
  // Stability, whose section stretches over the remaining width.
  const int widths[ColumnCount] = {fm.horizontalAdvance(QStringLiteral("00:00:00")),
                                   fm.horizontalAdvance(QStringLiteral("LEAF00000")),
                                   fm.horizontalAdvance(QCoreApplication::translate("app::LiveChartWindow", "闭路")),
                                   fm.horizontalAdvance(QStringLiteral("-00.00")),
                                   fm.horizontalAdvance(QStringLiteral("-00.00")),
                                   fm.horizontalAdvance(QStringLiteral("000.00")),
                                   fm.horizontalAdvance(QStringLiteral("0000.0")),
                                   0};
  // Each column gets the wider of its sample and its translated heading, plus 14 pixels of
  // padding. This relies on Stability being the last column.
  for (int c = 0; c < Stability; ++c)
    setColumnWidth(c, std::max(widths[c], fm.horizontalAdvance(headerItem()->text(c))) + 14);
  installTableCopy(this);
}

// Leaves session_ alone, which follow() sets itself. With the stage back at 0, the next results
// frame counts as a first one even if its stage was already under way.
void LiveResults::restart() {
  clear();
  lastStage_ = 0;
  fileName_.clear();
}

void LiveResults::follow(const online::LiveFrame& frame) {
  // This has to come before the stage comparison: a new session that begins in the stage where the
  // old one ended would otherwise not count as entering it.
  if (frame.session != session_) {
    restart();
    session_ = frame.session;
  }
  const uint16_t stage = frame.stage();
  // For the stages gas, results, results, gas, results this is true on all but the third frame, so
  // two rows are added. The stage is stored before the early return below so that gas frames
  // separate one measurement from the next.
  const bool first = stage != lastStage_;
  lastStage_ = stage;
  // The latest gas frame wins, and the row takes this remembered name rather than the one in the
  // results frame.
  if (online::isGasStage(stage)) fileName_ = frame.fileName;
  if (!first || !online::isResultsStage(stage)) return;

  const bool open = stage == online::StageOpenResults;
  auto* item = new QTreeWidgetItem;
  item->setText(Clock, frame.clock.isValid() ? frame.clock.toString(QStringLiteral("HH:mm:ss")) : QString());
  item->setText(File, fileName_);
  item->setText(Path, open ? QCoreApplication::translate("app::LiveChartWindow", "开路")
                           : QCoreApplication::translate("app::LiveChartWindow", "闭路"));
  const struct {
    Column column;
    Field field;
    common::Pattern pattern;
  } values[] = {{Pn, Field::Pn, common::kP0_00},
                {Tr, Field::Tr, common::kP0_00},
                {Gs, Field::Gs, common::kP0_00},
                {Ci, Field::Ci, common::kP0_0}};
  for (const auto& v : values) {
    // A value the frame lacks leaves its cell empty instead of showing a zero.
    if (const auto x = frame.value(v.field)) item->setText(v.column, common::formatPattern(*x, v.pattern));
    item->setTextAlignment(v.column, Qt::AlignRight | Qt::AlignVCenter);
  }

  VerdictShade shade = VerdictShade::None;
  if (!open) {
    item->setText(Stability, QCoreApplication::translate("app::LiveChartWindow", "不判断"));
    item->setToolTip(Stability,
                     QCoreApplication::translate("app::LiveChartWindow", "闭路测量的气体按设计变化, 不判断稳定性。"));
  } else if (!frame.stability) {
    item->setText(Stability, QStringLiteral("—"));
  } else {
    const online::StageVerdict& v = *frame.stability;
    shade = v.stable ? VerdictShade::Stable : VerdictShade::Unstable;
    // Whole seconds are shown, rounded down: 29.7 gives 29. The small addition keeps a sum that
    // falls just short through floating-point error, such as 29.9999999999, from showing as 29
    // instead of 30.
    item->setText(Stability, QCoreApplication::translate("app::LiveChartWindow", "%1 (%2 s)")
                                 .arg(verdictWord(v.stable))
                                 .arg(int(std::floor(v.heldSeconds + 1e-9))));
    QStringList tip;
    for (int q = 0; q < online::kQuantityCount; ++q) {
      const QuantityText t = quantityText(Quantity(q));
      const online::Verdict& qv = v.of[size_t(q)];
      // Without enough readings the line says so and leaves out the slope and spread; the other
      // quantities still get their lines.
      if (!qv.stats.enough) {
        tip << QCoreApplication::translate("app::LiveChartWindow", "%1: 读数不足").arg(t.name);
        continue;
      }
      // The four texts go in through one arg call, which substitutes in a single pass, so a
      // percent sign inside a unit cannot be taken for a place marker.
      tip << QCoreApplication::translate("app::LiveChartWindow", "%1: 斜率 %2, 标准差 %3, %4")
                 .arg(t.name,
                      common::formatPattern(qv.stats.slopePerMinute, common::kP0_00) + QLatin1Char(' ') + t.slopeUnit,
                      common::formatPattern(qv.stats.sd, common::kP0_00) + QLatin1Char(' ') + t.sdUnit,
                      verdictWord(qv.stable));
    }
    item->setToolTip(Stability, tip.join(QLatin1Char('\n')));
  }
  // A row that was not judged keeps the normal background and gets grey text; white would be
  // unreadable there.
  if (shade != VerdictShade::None) {
    item->setForeground(Stability, Qt::white);
    item->setBackground(Stability, verdictBackground(shade));
  } else {
    item->setForeground(Stability, QColor::fromRgb(0x606060));
  }
  QFont bold = item->font(Stability);
  bold.setBold(true);
  item->setFont(Stability, bold);
  // The tree takes ownership of the item here, and scrolling works only once the item belongs to
  // it.
  addTopLevelItem(item);
  scrollToItem(item);
}

}  // namespace app
