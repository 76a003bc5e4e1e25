#pragma once

#include "nukSimTrackingServer.h"

#include <QByteArrayList>

// The tracking server of the tests: the simulated server of tools/trackingsim
// on 127.0.0.1 and a free port, with an empty installation unless a test fills
// it (withState, loadSample). Everything of TSimTrackingServer is available:
// state, reply overrides, failure switches and the request log.
class TnukFakeTrackingServer : public nuksim::TSimTrackingServer
{
public:
    // Starts listening at once; check isRunning() (host 127.0.0.2 serves a
    // second server).
    explicit TnukFakeTrackingServer(const QString &host = QStringLiteral("127.0.0.1"),
                                    int port = 0);
    // Stops the worker threads before this object's part of the vtable goes:
    // a request still being handled must not call a virtual of a half-
    // destroyed server. A class deriving from this one does the same.
    ~TnukFakeTrackingServer() override { stop(); }

    // A small fixed installation: two base stations, three athletes with
    // players, positions and samples, a camera, a ball-tracking server, two
    // preparations, prepared exercises, zones, one recorded exercise with two
    // parts, events, a heatmap and pitch events. The server reports "OK" and
    // no data set until a test sets datasetGuid.
    static nuksim::TSimState sampleState();
    void loadSample() { setState(sampleState()); }

    // Ping's "State", "Reason" and "DatasetGUID" (without braces).
    void setPingState(const QString &state, const QString &reason = QString(),
                      const QString &datasetGuid = QString());

    // The raw bodies of the requests of one command (all when empty), in order.
    QByteArrayList bodies(const QString &command = QString()) const;
};
