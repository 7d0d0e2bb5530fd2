// The application object: shows an exception that escapes a handler in a
// message box and goes on, and turns a logout or kill (SIGTERM, SIGHUP,
// SIGINT) into the window's close.
#pragma once

#include <QApplication>
#include <functional>

namespace app {

class Application : public QApplication {
 public:
  Application(int& argc, char** argv);
  ~Application() override;

  bool notify(QObject* receiver, QEvent* event) override;

  // Shows an exception's message the way an escaped one is shown: a message
  // box captioned with the application's name, unless a presenter is set.
  static void showException(const QString& message);
  static void setExceptionPresenter(std::function<void(const QString&)> presenter);

  // Runs on the GUI thread when one of the ending signals arrives. Until a
  // handler is set, such a signal ends the process at once: nothing would
  // hear it otherwise (start-up that waits on something, for one).
  void setOnTerminateSignal(std::function<void()> handler);

 private:
  void installSignalHandlers();
  std::function<void()> onTerminate_;
};

}  // namespace app
