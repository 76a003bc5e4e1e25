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
// heart-rate belt (no heart values at all).
class TSimInstallation
{
public:
    static constexpr int DefaultAthletes = 12;

    explicit TSimInstallation(TSimTrackingServer &server, unsigned seed = 7,
                              int athletes = DefaultAthletes);

    // aAthletes athletes (at least 1), each with a transponder, a player and
    // a live position; the names repeat with a number after the first dozen.
    static TSimState initialState(int aAthletes = DefaultAthletes);
    // A finished recording to look at: three exercises of one, three and two
    // parts with the values of every athlete, and their events. With aSpanMS
    // above 0 the exercises are shortened where needed to fit into that much
    // of a recording.
    static void addRecordedExercises(TSimState &s, qint64 aSpanMS = 0);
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
        double pace = 3; // m/s it heads for
        double lastSpeed = 0;
        double distance = 0; // m, unrounded
        double distanceInZone[5] = {};
    };

    // A recording of aLengthMS that has run already, one tick a second.
    void beginRecording(qint64 aLengthMS, bool aRunningExercise);
    void moveAthletes(TSimState &s);
    void updateRecording(TSimState &s);
    void updateParts(TSimState &s);
    void updateSystem(TSimState &s);
    void updateHeatmap(TSimState &s);
    double uniform(double lo, double hi);

    TSimTrackingServer &m_server;
    std::mt19937 m_rng;
    std::vector<TAthlete> m_athletes;
    std::vector<double> m_heat; // 1 m squares, row by row
    std::vector<bool> m_worn;   // squares that already carry a wear event
    int m_ticks = 0;
};

// A small square picture in BMP format, for the athletes' photos.
QByteArray SimPicture(unsigned rgb, int size = 32);

} // namespace nuksim
