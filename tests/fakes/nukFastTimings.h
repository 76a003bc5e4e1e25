#pragma once

// Data manager timings short enough for tests against a loopback server.

#include "nukWebInterfaceClient.h"

inline TnukWebInterfaceClient::TTimings FastTimings(int aTickMs, int aRetryWaitMs)
{
    TnukWebInterfaceClient::TTimings t;
    t.TickMs = aTickMs;
    t.RetryWaitMs = aRetryWaitMs;
    t.PropsSpacingMs = 5;
    return t;
}
