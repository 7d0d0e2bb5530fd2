// The results of the live charts' session as a list: a row per measurement
// (the first frame of each results stage) with its time, file, path, results
// and the stability verdict the open path's gas stage ended with.
#pragma once

#include "online/live_frame.h"

#include <QString>
#include <QTreeWidget>

namespace app {

// A watched quantity's name and its units of slope and spread, in the
// interface language.
struct QuantityText {
  QString name, slopeUnit, sdUnit;
};
QuantityText quantityText(online::Quantity q);

// 稳定 or 未稳定 in the interface language.
QString verdictWord(bool stable);
// The shades of a verdict: stable green, not stable red, not judged grey.
enum class VerdictShade { Stable, Unstable, None };
QColor verdictBackground(VerdictShade shade);

class LiveResults : public QTreeWidget {
 public:
  enum Column { Clock, File, Path, Pn, Tr, Gs, Ci, Stability, ColumnCount };

  explicit LiveResults(QWidget* parent = nullptr);

  // The session's frames in order: the first frame of a results stage adds a
  // row, a gas frame gives the name of the next. A new session starts anew.
  void follow(const online::LiveFrame& frame);
  void restart();

 private:
  uint16_t lastStage_ = 0;
  uint32_t session_ = 0;
  QString fileName_;
};

}  // namespace app
