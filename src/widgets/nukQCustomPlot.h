#pragma once

// The chart library's header uses the Qt keywords that this project switches
// off (signals, slots, emit, foreach); it is read with them defined, and only
// through here.
#define signals Q_SIGNALS
#define slots Q_SLOTS
#define emit Q_EMIT
#define foreach Q_FOREACH
#include <qcustomplot.h>
#undef signals
#undef slots
#undef emit
#undef foreach
