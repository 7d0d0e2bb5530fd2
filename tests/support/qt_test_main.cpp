// main() for test programs that need a QApplication (offscreen under CTest),
// with the interface pinned to Chinese whatever the machine's language.
#include "i18n/language.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  i18n::useLanguage(i18n::Language::Chinese);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
