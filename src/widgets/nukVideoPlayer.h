#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QTimer>

#include <memory>

// Plays one camera's RTSP stream into QImages, on GStreamer:
// rtspsrc (TCP) -> decodebin -> videoconvert -> videoscale -> capsfilter ->
// appsink (BGRx, latest frame only, no clock sync), so a frame is shown as
// soon as it is decoded.
//
// The frames come at the size they are shown (SetShownSize): the decoded
// picture is converted once, at the stream's size, and scaled once, so the
// picture paints them 1:1. Scaling the packed pixels after the conversion
// costs less than converting the larger picture when it is shown larger than
// the stream, which it mostly is.
//
// Never blocks the thread it lives on (the GUI thread): stopping hands the
// pipeline to a background thread that winds it down, and the frame callback
// is cut off from this object before that. GStreamer does not reconnect by
// itself, so the player does: after an error or the end of the stream it
// retries every RetryMs, and a stream that delivers no frame for WatchdogMs
// counts as frozen and is restarted.
class TnukVideoPlayer : public QObject
{
    Q_OBJECT
public:
    enum class TState {
        Stopped,    // no location
        Connecting, // a pipeline is starting, no frame yet
        Playing,    // frames arrive
        Lost,       // the stream failed or ended; a retry is due
        Frozen,     // no frame for WatchdogMs; a retry is due
    };
    Q_ENUM(TState)

    struct TTimings
    {
        int RetryMs = 1000;
        int WatchdogMs = 3000;
        int PollMs = 100;
    };

    explicit TnukVideoPlayer(QObject *aParent = nullptr);
    TnukVideoPlayer(const TTimings &aTimings, QObject *aParent);
    ~TnukVideoPlayer() override;

    // Starts GStreamer on a thread of its own, at once; a player that plays
    // before it is ready waits for it without holding its thread.
    static void Prepare();
    // Whether GStreamer has the elements the player needs; the names of the
    // missing ones in aMissing.
    static bool Available(QString *aMissing = nullptr);

    // Starts aLocation (stopping what played before). Only rtsp:// and
    // rtsps:// locations without options are played: anything else stops the
    // player, is logged and gives false.
    bool Play(const QString &aLocation);
    // Returns at once; the old pipeline winds down in the background.
    void Stop();

    // The box, in device pixels, that the picture is shown in: frames are
    // scaled to fit it, keeping the stream's aspect ratio. An empty box
    // means the stream's own size. Taken at once by a playing pipeline (it
    // renegotiates) and kept for the next one.
    void SetShownSize(const QSize &aBox);
    QSize ShownSize() const { return FShownSize; }
    // The size a frame of a stream of aStream pixels (square pixels) has in
    // the box aBox.
    static QSize FittedSize(const QSize &aStream, const QSize &aBox);

    TState State() const { return FState; }
    // The last trouble since the last frame (Lost or Frozen), else Playing;
    // the picture tells it until frames arrive again.
    TState Problem() const { return FProblem; }
    QString Location() const { return FLocation; }
    // The newest frame; null when stopped.
    QImage Frame() const { return FFrame; }
    // The decoded picture's size (square pixels) of the newest frame, before
    // scaling; empty when stopped.
    QSize StreamSize() const { return FStreamSize; }
    quint64 FrameCount() const { return FFrameCount; }
    int WatchdogTrips() const { return FWatchdogTrips; }
    int Restarts() const { return FRestarts; }

    // Pipelines still winding down in the background (all players).
    static int PendingStops();
    // Waits up to aTimeoutMs for them; for the end of the program and tests.
    static bool WaitForPendingStops(int aTimeoutMs);

    // The location as it may be logged: without user name and password.
    static QString LoggableLocation(const QString &aLocation);

Q_SIGNALS:
    void FrameArrived();
    void StateChanged(TnukVideoPlayer::TState aState);

private:
    struct TSink;
    struct TPipeline;

    static void OnNewSample(void *anAppSink, void *aUser);
    // Sets the filter's caps to the size the box asks for; aStream, when not
    // empty, is the stream's new size. Streaming thread only.
    static void ApplySize(TSink &aSink, QSize aStream);
    void StartPipeline();
    void TearDown();
    void Restart(TState aReason, const QString &aWhy);
    void TakeFrame(const std::shared_ptr<TSink> &aSink);
    void Poll();
    void SetState(TState aState);

    TTimings FTimings;
    QString FLocation;
    TState FState = TState::Stopped;
    TState FProblem = TState::Playing;
    QImage FFrame;
    QSize FStreamSize;
    QSize FShownSize;
    quint64 FFrameCount = 0;
    int FWatchdogTrips = 0;
    int FRestarts = 0;
    std::unique_ptr<TPipeline> FPipeline;
    QElapsedTimer FSinceFrame;
    QTimer FPollTimer;
    QTimer FRetryTimer;
};
