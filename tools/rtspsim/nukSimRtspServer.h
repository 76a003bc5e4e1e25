#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace nuksim {

// A camera stand-in: an RTSP server on 127.0.0.1 that serves H.264 test
// pictures (videotestsrc, I420) with the running time written on them and the
// wall-clock time of each frame coded in a strip of blocks at the top left
// (ReadFrameStamp), so a client can measure how late a frame reaches its screen.
//
// Paths: "/main" shows colour bars, "/goal" a moving ball; each client gets a
// pipeline of its own, starting with a key frame. The server's GLib loop runs
// on a thread of its own, so it answers while the caller's thread is busy.
struct TSimRtspOptions
{
    int Width = 640;
    int Height = 360;
    int Fps = 25;
};

class TSimRtspServer
{
public:
    using TOptions = TSimRtspOptions;

    TSimRtspServer();
    virtual ~TSimRtspServer();
    TSimRtspServer(const TSimRtspServer &) = delete;
    TSimRtspServer &operator=(const TSimRtspServer &) = delete;

    // Whether this machine has the elements the server needs (an H.264
    // encoder and payloader); without them start fails.
    static bool Available(QString *aMissing = nullptr);

    // Listens on 127.0.0.1 and aPort (0 picks a free one). A stopped server
    // can be started again on the port it had, to bring a "dead" camera back.
    bool start(int aPort = 0, const TSimRtspOptions &aOptions = TSimRtspOptions());
    // Closes every client connection and stops listening.
    void stop();
    bool isRunning() const;
    int port() const { return m_port; }
    // "rtsp://127.0.0.1:<port>" + aPath.
    QString url(const QString &aPath = QStringLiteral("/main")) const;

    // A frozen server keeps its connections but sends no more frames, as a
    // hung camera does.
    void setFrozen(bool aFrozen) { m_frozen->store(aFrozen); }
    bool frozen() const { return m_frozen->load(); }

    // Frames sent since start (all clients together).
    std::uint64_t framesSent() const { return m_framesSent->load(); }

    // The stamp strip: kStampBits bits of the wall clock in microseconds,
    // after one white and one black calibration block.
    static constexpr int kStampBits = 40;
    static constexpr int kStampBlocks = kStampBits + 2;
    static int StampBlockSize(int aWidth);
    // Microseconds since the epoch, as the stamp codes them (modulo 2^40).
    static std::uint64_t StampClockUs();
    // Writes aStampUs into an 8-bit luma plane (and leaves chroma to the caller).
    static void WriteFrameStamp(std::uint8_t *aLuma, int aStride, int aWidth, int aHeight,
                                std::uint64_t aStampUs);
    // Reads the stamp of a picture of 4-byte pixels (RGBx or BGRx); nothing
    // when the strip is not there. aStreamWidth is the width the picture was
    // sent at, when it has been scaled since (0: not scaled); the strip is
    // scaled with it.
    static std::optional<std::uint64_t> ReadFrameStamp(const std::uint8_t *aPixels, int aStride,
                                                       int aWidth, int aHeight,
                                                       int aStreamWidth = 0);
    // aLaterUs - aStampUs, modulo the stamp's range.
    static std::int64_t StampAgeUs(std::uint64_t aStampUs, std::uint64_t aLaterUs);

private:
    struct TImpl;
    std::unique_ptr<TImpl> d;
    int m_port = 0;
    std::shared_ptr<std::atomic<bool>> m_frozen;
    std::shared_ptr<std::atomic<std::uint64_t>> m_framesSent;
};

} // namespace nuksim
