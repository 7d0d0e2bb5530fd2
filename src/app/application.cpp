#include "app/application.h"

#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTranslator>
#include <csignal>
#include <exception>
#include <sys/socket.h>
#include <unistd.h>

namespace app {
namespace {

int gSignalFds[2] = {-1, -1};
std::function<void(const QString&)> gPresenter;

void onSignal(int) {
  const char c = 1;
  // Only async-signal-safe work here: wake the GUI thread.
  [[maybe_unused]] auto n = ::write(gSignalFds[0], &c, 1);
}

}  // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
  auto* qt = new QTranslator(this);
  if (qt->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    installTranslator(qt);
  // Ties the window to its desktop entry and icon (Wayland app id, task bars).
  setDesktopFileName(QStringLiteral("io.github.phylomet.Phylomet"));
  QIcon icon;
  for (int size : {48, 128, 256})
    icon.addFile(QStringLiteral(":/icons/io.github.phylomet.Phylomet-%1.png").arg(size), QSize(size, size));
  setWindowIcon(icon);
  QFont f = font();
  // DejaVu before the CJK font: its ℃ glyph is blank.
  f.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"), QStringLiteral("WenQuanYi Micro Hei")});
  f.setPixelSize(11);
  setFont(f);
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
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalFds) != 0) return;
  auto* notifier = new QSocketNotifier(gSignalFds[1], QSocketNotifier::Read, this);
  connect(notifier, &QSocketNotifier::activated, this, [this] {
    char buf[16];
    [[maybe_unused]] auto n = ::read(gSignalFds[1], buf, sizeof buf);
    if (onTerminate_) onTerminate_();
    else std::_Exit(0);
  });
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}

}  // namespace app
