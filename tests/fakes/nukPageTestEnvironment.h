#pragma once

// What every page test stands on: the shared image module, a fake module
// manager, the fake tracking server (with the sample installation) as the one
// selected server, and the real data manager with short timings. Pings run
// only while some page asks for periodic data, so the environment asks for
// the state: the server counts as online, and the commands that wait for it
// go out.

#include "nukFakeModuleManager.h"
#include "nukFakeServerSelection.h"
#include "nukFakeTrackingServer.h"
#include "nukFastTimings.h"
#include "nukGUIUtils.h"
#include "nukWebInterfaceClient.h"

#include <functional>
#include <memory>

class TnukPageTestEnvironment
{
public:
    TnukFakeModuleManager Manager;
    std::unique_ptr<TdmGuiUtils> GuiUtils;
    std::unique_ptr<TnukFakeTrackingServer> Server;

    // False when the fake server could not start. aShape changes the sample
    // installation before the data manager first asks for it.
    bool Start(const std::function<void(nuksim::TSimState &)> &aShape = {})
    {
        GuiUtils = std::make_unique<TdmGuiUtils>();
        ModuleManager.store(&Manager);
        Server = std::make_unique<TnukFakeTrackingServer>();
        if (!Server->isRunning())
            return false;
        Server->loadSample();
        if (aShape)
            Server->withState(aShape);
        SelectOnlyLoopbackServer(Server->port());
        DataManager = std::make_unique<TnukWebInterfaceClient>(FastTimings(50, 50));
        DataManager->AskForState();
        return true;
    }
    void Stop()
    {
        DataManager.reset();
        Server.reset();
        ModuleManager.store(nullptr);
        GuiUtils.reset();
    }
    static TnukWebInterfaceClient *Client()
    {
        return static_cast<TnukWebInterfaceClient *>(DataManager.get());
    }
};
