// QCustomPlot's header, which uses Qt's bare keywords (signals, foreach) that
// the project switches off (QT_NO_KEYWORDS): include it through this file.
#pragma once

#define signals Q_SIGNALS
#define slots Q_SLOTS
#define emit Q_EMIT
#define foreach Q_FOREACH
#include <qcustomplot.h>
#undef signals
#undef slots
#undef emit
#undef foreach
