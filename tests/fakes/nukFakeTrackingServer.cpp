/*
 * Builds the tests' tracking server on the simulator. The constructor starts it, and setPingState
 * edits the simulator's state through withState. bodies filters the simulator's request log.
 * sampleState assembles a fixed installation whose ids tie its tables together: tpids 101–103 and
 * player ids 11–13 recur in transponders, players, positions, samples and exercise parts.
 */
#include "nukFakeTrackingServer.h"

using namespace nuksim;

TnukFakeTrackingServer::TnukFakeTrackingServer(const QString &host, int port)
{
    // The result of start is not checked here; tests check isRunning().
    start(host, port);
}

void TnukFakeTrackingServer::setPingState(const QString &state, const QString &reason,
                                          const QString &datasetGuid)
{
    // The lambda captures by reference, so the three strings are written straight into the
    // simulator's state.
    withState([&](TSimState &s) {
        s.state = state;
        s.reason = reason;
        s.datasetGuid = datasetGuid;
    });
}

QByteArrayList TnukFakeTrackingServer::bodies(const QString &command) const
{
    QByteArrayList out;
    // Keeps the order of requests(); an empty command matches every request.
    for (const auto &r : requests())
        if (command.isEmpty() || r.command == command)
            out.append(r.body);
    return out;
}

TSimState TnukFakeTrackingServer::sampleState()
{
    TSimState s;
    s.state = QStringLiteral("OK");
    s.preparationId = 2;
    s.pitch = QStringLiteral("Main pitch");
    s.preparation = QStringLiteral("Training");
    s.baseStations
        = {{QStringLiteral("BS1"), 80, false, -40}, {QStringLiteral("BS2"), 10, true, -90}};

    // Shared by transponders, players, positions and part players, so each index stands for one
    // athlete throughout.
    const QString names[]
        = {QStringLiteral("Anna Berg"), QStringLiteral("Ben Cole"), QStringLiteral("Cem Demir")};
    // For i = 0..2 this gives tpids 101–103, vests "1"–"3", player ids 11–13 and maxHB 190–192.
    for (int i = 0; i < 3; ++i) {
        const int tpid = 101 + i;
        const QString vest = QString::number(i + 1);
        s.transponders.push_back({tpid, vest, names[i], 1, 20, 90, 2, 80, QString()});
        TSimPlayer p;
        p.tpid = tpid;
        p.antennaId = i + 1;
        p.vestId = vest;
        p.playerId = 11 + i;
        p.athleteName = names[i];
        p.maxHB = 190 + i;
        p.active = true;
        // Only the first athlete (tpid 101) has a picture.
        p.pictureExists = i == 0;
        if (p.pictureExists)
            p.picture = QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUl"
                                               "EQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
        s.players.push_back(p);

        TSimPosition pos;
        pos.vestId = vest;
        pos.tpid = tpid;
        pos.name = names[i];
        pos.antennaId = i + 1;
        pos.shirtColor = QStringLiteral("0000FF");
        pos.playerId = p.playerId;
        pos.teamNr = 1;
        // x runs 10.5, 11.5, 12.5 and distance 1000, 1100, 1200 across the three athletes.
        pos.x = 10.5 + i;
        pos.y = 20.25;
        pos.distance = 1000 + 100 * i;
        pos.hid = 150;
        pos.speed = 3.5;
        pos.speedMax = 7.25;
        pos.speedIndex = 42;
        pos.speedDistribute = QStringLiteral("10;20;30;40;50");
        pos.athleteMaxSpeed = 8.5;
        pos.nrActions = 3;
        pos.actionsPerCat = QStringLiteral("1;1;1");
        pos.nrAccel = 4;
        pos.accelPerCat = QStringLiteral("2;1;1");
        pos.accelIndex = 12;
        pos.athleteMaxAcceleration = 3.5;
        pos.nrDecel = 5;
        pos.decelPerCat = QStringLiteral("3;1;1");
        pos.athleteMaxDeceleration = 4.5;
        pos.decelIndex = 13;
        pos.heartbeat = 150;
        pos.heartbeatMax = 180;
        pos.heartrateIndex = 55.5;
        pos.athleteMaxHeartbeat = 190;
        pos.heartbeatHiTime = 60000;
        s.positions.push_back(pos);

        TSimSampleSeries series;
        series.maxSpeed = 7.5;
        series.maxHeartbeat = 181;
        // Five points per athlete at 0, 1000, … 4000 ms. For example, t = 2 gives {2000, 4.0,
        // 122.0}.
        for (int t = 0; t < 5; ++t)
            series.data.push_back({t * 1000, 2.0 + t, 120.0 + t});
        // Samples are keyed by tpid, so they match the transponders above.
        s.samples[tpid] = series;
    }
    s.positionsTimestamp = 3600000;

    TSimCamera cam;
    cam.id = 1;
    cam.name = QStringLiteral("Cam1");
    cam.ptz = true;
    cam.rtspStream = QStringLiteral("rtsp://127.0.0.1:8554/cam1");
    cam.presets = QStringLiteral("Home;Goal");
    s.cameras.push_back(cam);
    s.ballTracking.push_back(
        {1, QStringLiteral("Ball1"), QStringLiteral("OK"), QString(), true, false, 2, 2});

    // preparationId 2, set above, picks the second entry here.
    s.preparations = {{1, QStringLiteral("Match"), 1, QStringLiteral("Main pitch")},
                      {2, QStringLiteral("Training"), 1, QStringLiteral("Main pitch")}};
    s.preparedExercises
        = {{1, QStringLiteral("Warm-up"), 1, 1}, {2, QStringLiteral("Small-sided game"), 2, 3}};

    s.config[QStringLiteral("SpeedZones")]
        = {{1, QStringLiteral("Walk"), QStringLiteral("#00FF00"), true},
           {2, QStringLiteral("Sprint"), QStringLiteral("#FF0000"), true}};
    s.config[QStringLiteral("HeartZones")]
        = {{1, QStringLiteral("Low"), QStringLiteral("#0000FF"), true, 0, 140},
           {2, QStringLiteral("High"), QStringLiteral("#FF00FF"), false, 140, 220}};

    s.dataSetInfo = {QStringLiteral("2024-05-01"),
                     QStringLiteral("10:00:00.000"),
                     QStringLiteral("11:30:00.000"),
                     18,
                     60,
                     QStringLiteral("Grass")};
    TSimExercise x;
    x.guid = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    x.id = 1;
    x.name = QStringLiteral("Rondo");
    x.beginMS = 60000;
    x.endMS = 960000;
    x.remark = QStringLiteral("Good intensity");
    for (int n = 1; n <= 2; ++n) {
        TSimPart part;
        part.number = n;
        part.name = QStringLiteral("Part %1").arg(n);
        // Part 1 spans 60000–510000 and part 2 spans 510000–960000, which together fill the
        // exercise's 60000–960000.
        part.beginMS = 60000 + (n - 1) * 450000;
        part.endMS = part.beginMS + 450000;
        part.durationMS = 450000;
        part.restTimeMS = 60000;
        part.dimensions = QStringLiteral("30x20");
        for (int i = 0; i < 3; ++i) {
            TSimPartPlayer pl;
            pl.tpid = 101 + i;
            pl.playerId = 11 + i;
            pl.name = names[i];
            // Each value is n·100 + i·10 + k. For example, part 2, athlete index 1, k = 3 gives
            // 213.
            for (size_t k = 0; k < pl.values.size(); ++k)
                pl.values[k] = double(n * 100 + i * 10) + double(k);
            part.players.push_back(pl);
        }
        x.parts.push_back(part);
    }
    s.exercises.push_back(x);
    s.events
        = {{QStringLiteral("ExerciseBegin"), QStringLiteral("Rondo"), x.guid, 1, 60000, 960000, 0},
           {QStringLiteral("Marker"), QStringLiteral("Goal"),
            QStringLiteral("0B6F9D2A-1C3E-4F50-8A7B-9C0D1E2F3A4B"), 2, 300000, 300000, 5}};
    // Follows the two event ids 1 and 2 used above.
    s.nextEventId = 3;

    // The same 10001 appears in both pitch events below.
    s.heatmap.partId = 10001;
    s.heatmap.blocks = {{1, 2, 0.5}, {3.5, 4, 1.25}};
    s.pitchEvents
        = {{1, 1, QStringLiteral("Divot"), 120000, 10001, 12346, 34000, true, false, false},
           {2, 1, QStringLiteral("Manual"), 240000, 10001, 50000, 20500, false, true, true}};
    return s;
}
