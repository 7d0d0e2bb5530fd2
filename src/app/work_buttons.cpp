/*
 * Explains a disabled work button in its tip and carries out the user's reconnect. WorkButtonTips
 * filters the tooltip events of the form's two buttons and adds the reason whyDisabled reads from
 * the session; reconnect changes that session, after a question when a download runs.
 */
#include "app/work_buttons.h"

#include "app/Unit1.h"
#include "common/log_categories.h"

#include <QHelpEvent>
#include <QPushButton>
#include <QToolTip>

namespace app {

namespace {
// Functions rather than constants, so that the text is translated at each call, in the language
// installed by then.
QString textNoInstrument() { return WorkButtonTips::tr("未找到光合仪：请连接仪器。"); }
QString textDownloading() { return WorkButtonTips::tr("正在传输数据：请等待传输完成。"); }
QString textOnlineRuns() { return WorkButtonTips::tr("联机工作时不能传输数据：先断开联机。"); }
QString textAfterOnline() { return WorkButtonTips::tr("联机工作后数据传输不可用：按 F5 重新连接。"); }
QString textAfterDownload() { return WorkButtonTips::tr("数据传输后联机工作不可用：按 F5 重新连接。"); }
QString textAskReconnect() { return WorkButtonTips::tr("正在传输数据。重新连接将中止数据传输，是否继续？"); }
}  // namespace

// The order of the tests ranks the reasons: no instrument comes before a running download, and
// that before what an earlier job left behind. Whether the button is disabled is for the caller to
// check.
QString whyDisabled(WorkButton button, const session::Session& s) {
  if (!s.link.DeviceConnected) return textNoInstrument();
  if (s.downloadRunning()) return textDownloading();
  if (button == WorkButton::Trans) return s.online.OnlineActive ? textOnlineRuns() : textAfterOnline();
  // The download's start disables the online button, and only a listing of
  // the instrument enables it again.
  return textAfterDownload();
}

bool reconnect(session::Session& s, const std::function<bool(const QString& question)>& confirm) {
  if (s.downloadRunning()) {
    // A no returns before anything has changed. Without a running download nothing is asked.
    if (!confirm(textAskReconnect())) return false;
    qCDebug(common::lcDownload) << "download abandoned after" << s.download.PacketsReceived
                                << "packets for a reconnect";
    // The download is given up before the link is renewed, and after the log line has read its
    // packet count.
    s.abandonDownload();
  }
  qCDebug(common::lcLink) << "reconnect asked by the user";
  s.reconnect();
  return true;
}

WorkButtonTips::WorkButtonTips(TForm1& form, QObject* parent) : QObject(parent), form_(form) {
  form_.BtnTrans->installEventFilter(this);
  form_.BtnOnLine->installEventFilter(this);
}

QString WorkButtonTips::tip(WorkButton button) const {
  const QPushButton* b = button == WorkButton::Trans ? form_.BtnTrans : form_.BtnOnLine;
  if (b->isEnabled()) return b->toolTip();
  const QString why = whyDisabled(button, form_.session());
  return why.isEmpty() ? b->toolTip() : b->toolTip() + QLatin1Char('\n') + why;
}

bool WorkButtonTips::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::ToolTip) return false;
  const bool trans = watched == form_.BtnTrans;
  if (!trans && watched != form_.BtnOnLine) return false;
  auto* button = static_cast<QWidget*>(watched);
  if (button->isEnabled()) return false;  // the hint alone, as always
  const auto* help = static_cast<QHelpEvent*>(event);
  QToolTip::showText(help->globalPos(), tip(trans ? WorkButton::Trans : WorkButton::OnLine), button);
  // True keeps the event from the button, which would otherwise show its plain hint in place of
  // this text.
  return true;
}

}  // namespace app
