#pragma once

// Makes a loopback fake the one server the tablet knows and the one selected.

#include "nukTabletConfig.h"

inline void SelectOnlyLoopbackServer(int aPort)
{
    TnukTabletConfig *config = TabletConfig();
    config->ServersClear();
    config->ServerRemove();
    config->SetSelectedServer(config->AddAvailableServer(
        QStringLiteral("fake"), QStringLiteral("127.0.0.1"), aPort, true, QString()));
}
