#include "app/application.h"

#include "app/scroll_bar_style.h"
#include "common/termination.h"

#include <QFont>
#include <QIcon>
#include <QMessageBox>
#include <exception>

namespace app {
namespace {

std::function<void(const QString&)> gPresenter;

}  // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
  // Ties the window to its desktop entry and icon (Wayland app id, task bars).
  setDesktopFileName(QStringLiteral("io.github.phylomet.Phylomet"));
  // The data folder holds the measurement library; phylomet-cli takes the same
  // name, so both programs keep to one library (~/.local/share/Phylomet).
  setApplicationName(QStringLiteral("Phylomet"));
  QIcon icon;
  for (int size : {48, 128, 256})
    icon.addFile(QStringLiteral(":/icons/io.github.phylomet.Phylomet-%1.png").arg(size), QSize(size, size));
  setWindowIcon(icon);
  QFont f = font();
  // DejaVu before the CJK font: its ℃ glyph is blank.
  f.setFamilies(
      {QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"), QStringLiteral("WenQuanYi Micro Hei")});
  f.setPixelSize(11);
  setFont(f);
  useReadableScrollBars(*this);
  installSignalHandlers();
}

Application::~Application() = default;

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    showException(QString::fromLocal8Bit(e.what()));
  } catch (...) {
    showException(QString());
  }
  return false;
}

void Application::showException(const QString& message) {
  if (gPresenter) gPresenter(message);
  else QMessageBox::critical(nullptr, QApplication::applicationName(), message);
}

void Application::setExceptionPresenter(std::function<void(const QString&)> presenter) {
  gPresenter = std::move(presenter);
}

void Application::installSignalHandlers() {
  common::termination::install(0);
  common::termination::watch(this, [this] {
    common::termination::take();
    if (onTerminate_) onTerminate_();
    else std::_Exit(0);
  });
}

void Application::setOnTerminateSignal(std::function<void()> handler) {
  onTerminate_ = std::move(handler);
  common::termination::listen();
}

}  // namespace app
