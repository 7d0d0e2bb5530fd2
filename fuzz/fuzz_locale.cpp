/*
 * Switches Qt's default locale between German and C, only when the choice changes.
 */
#include "fuzz_locale.h"

#include "common/number_format.h"

#include <QLocale>

namespace fuzzing {

void useDecimalComma(bool comma) {
  // -1 equals neither choice, so the first call gets past the check below.
  static int current = -1;
  if (current == int(comma)) return;
  current = int(comma);
  QLocale::setDefault(comma ? QLocale(QLocale::German, QLocale::Germany) : QLocale::c());
  common::resetDecimalSeparator();
}

}  // namespace fuzzing
