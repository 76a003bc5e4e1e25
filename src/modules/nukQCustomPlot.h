#pragma once

// QCustomPlot's header uses Qt's lower-case keywords, which the project turns
// off; every chart unit includes it through here.
#define signals Q_SIGNALS
#define slots Q_SLOTS
#define emit Q_EMIT
#define foreach Q_FOREACH
#include <qcustomplot.h>
#undef foreach
#undef emit
#undef slots
#undef signals
