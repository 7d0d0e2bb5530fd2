// The instrument menu's reconnect and the reasons behind a disabled work
// button: the transfer and online buttons keep their own hints, and a
// disabled one's tip says in a second line why, and what enables it again.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QAction;
class QMenu;
class QPushButton;
class TForm1;

namespace session {
class Session;
}

namespace app {

enum class WorkButton { Trans, OnLine };

// Why the button is disabled in the session's present state, with what to do
// about it; empty when nothing in the session explains it.
QString whyDisabled(WorkButton button, const session::Session& s);

// Does what a device change does, at the user's word. A running download
// would go on, but the buttons the listing enables could break it: confirm
// is asked first and the download given up only on yes. False: kept.
bool reconnect(session::Session& s, const std::function<bool(const QString& question)>& confirm);

// The tips of TForm1's work buttons while they are disabled.
class WorkButtonTips : public QObject {
  Q_OBJECT
 public:
  explicit WorkButtonTips(TForm1& form, QObject* parent = nullptr);
  // The tip shown for the button now: its hint, and the reason when disabled.
  QString tip(WorkButton button) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TForm1& form_;
};

}  // namespace app
