#pragma once

#include "nukSimState.h"

#include <random>

namespace nuksim {

class TSimTrackingServer;

// A small lively installation for the tracking simulator: four base stations,
// a dozen athletes (or as many as asked for) in two teams running about a pitch with speeds and
// heart rates, two cameras, a ball-tracking server, preparations, prepared exercises, zones, a
// heatmap and pitch events. tick() advances it by one second; recordings, exercises and markers
// come from the client's commands, or from startSession() for a training already under way.
//
// The athletes differ the way a squad does: most train normally, a few go flat out (their
// hearts spend long in the top zone), one rests at the side line and one runs without a
// heart-rate belt (no heart values at all). Within that, each athlete's build (work rate,
// share of high-speed running, top speed, heart rates, battery) comes from a generator seeded
// with the installation's seed and the athlete's place, so a session looks the same at every
// start and no two athletes share their figures. A training covers about 4 to 8 km an hour,
// about a tenth of it at high speed; the transponders' batteries last a day.
class TSimInstallation
{
public:
    static constexpr int DefaultAthletes = 12;

    explicit TSimInstallation(TSimTrackingServer &server, unsigned seed = 7,
                              int athletes = DefaultAthletes);

    // aAthletes athletes (at least 1), each with a transponder, a player and
    // a live position; the names repeat with a number after the first dozen.
    // Vest numbers are squad numbers from 1 to 99 in an order of the seed's,
    // then go on from 100.
    static TSimState initialState(int aAthletes = DefaultAthletes, unsigned aSeed = 7);
    // A finished recording to look at: three exercises of one, three and two
    // parts with the values of every athlete, and their events. With aSpanMS
    // above 0 the exercises are shortened where needed to fit into that much
    // of a recording. The values follow each athlete's build (aSeed as for
    // initialState) and the kind of exercise, with a spread of their own per
    // part.
    static void addRecordedExercises(TSimState &s, qint64 aSpanMS = 0, unsigned aSeed = 7);
    void tick();
    // A recording that has been running for aMinutes already, at one sample a
    // second, with markers in it (to try the graphs at once). Exercises already
    // held are kept; without any, one exercise is made inside the recording.
    void prerecord(int aMinutes);
    // A training under way, as a new user should meet it: the recorded
    // exercises (when aExercises) inside a recording of aMinutes (0: no
    // recording, the exercises then belong to a finished one), markers, and,
    // while recording with exercises, one that is still running.
    void startSession(int aMinutes, bool aExercises);
    int ticks() const { return m_ticks; }

private:
    struct TAthlete
    {
        double targetX = 0, targetY = 0;
        double pace = 3;     // m/s it heads for
        int paceSeconds = 0; // how long it keeps to that pace
        double lastSpeed = 0;
        double distance = 0; // m, unrounded
        double distanceInZone[5] = {};
        double paceShare[5] = {}; // weight of each pace band when a new pace is chosen
        double topSpeed = 8;
        double restHeart = 55;
        double heartOffset = 0; // share of the heart-rate reserve above the squad's
        double maxAccel = 3.5;  // m/s2 in sprints
        double battery = 100;   // per cent, unrounded
        double batteryPerHour = 12;
    };

    // A recording of aLengthMS that has run already, one tick a second.
    void beginRecording(qint64 aLengthMS, bool aRunningExercise);
    void moveAthletes(TSimState &s);
    void updateRecording(TSimState &s);
    void updateParts(TSimState &s);
    void updateSystem(TSimState &s);
    void updateHeatmap(TSimState &s);
    double uniform(double lo, double hi);
    void choosePace(TAthlete &a, bool aResting);

    TSimTrackingServer &m_server;
    unsigned m_seed;
    std::mt19937 m_rng;
    std::vector<TAthlete> m_athletes;
    std::vector<double> m_heat; // 1 m squares, row by row
    std::vector<bool> m_worn;   // squares that already carry a wear event
    int m_ticks = 0;
};

// A small square picture in BMP format, for the athletes' photos.
QByteArray SimPicture(unsigned rgb, int size = 32);

} // namespace nuksim
