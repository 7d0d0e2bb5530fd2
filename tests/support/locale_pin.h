// Pins the default locale for the program's number texts (the decimal
// separator is read from it once and cached).
#pragma once

#include "common/number_format.h"

#include <QLocale>

namespace testing_support {

inline void pinLocale(const QLocale& locale) {
  QLocale::setDefault(locale);
  common::resetDecimalSeparator();
}

}  // namespace testing_support
