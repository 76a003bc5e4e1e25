#pragma once

#include "nukSimRtspServer.h"

// The camera of the tests: the simulator's RTSP server on 127.0.0.1 with a
// small, quick picture. start, stop (a dead camera), start on the same port
// (it comes back) and setFrozen (a hung camera) are those of the simulator.
class TnukFakeRtspServer : public nuksim::TSimRtspServer
{
public:
    static nuksim::TSimRtspOptions SmallPicture()
    {
        nuksim::TSimRtspOptions options;
        options.Width = 384;
        options.Height = 216;
        options.Fps = 25;
        return options;
    }

    // Starts listening at once on a free port; check isRunning().
    TnukFakeRtspServer() { start(0, SmallPicture()); }
    bool restart() { return start(port(), SmallPicture()); }
};
