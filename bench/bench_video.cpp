// The camera video of the following page: how late a frame reaches the screen
// (from the wall-clock stamp the camera simulator writes into each frame to
// the paint of that frame), and the client's CPU while it shows one stream,
// beside a plain gst-launch-1.0 pipeline that decodes the same stream (the
// floor: what decoding alone costs). The camera simulator runs as a process
// of its own, so its encoding is not counted.

#include "nukBenchUtils.h"
#include "nukSimRtspServer.h"
#include "nukVLC.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {

using nukbench::CpuSecondsSelf;
using nukbench::FreePort;
using nukbench::RunFor;

constexpr int kMeasureMs = 10000;
QString g_url;

// utime + stime of another process, from /proc.
double CpuSecondsOf(qint64 aPid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(aPid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return (fields.at(11).toDouble() + fields.at(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

void BM_ClientShowsStream(benchmark::State &aState)
{
    TnukVLCFrame frame;
    frame.resize(1280, 720);
    frame.show();
    std::vector<double> latencies;
    bool measuring = false;
    frame.SetPaintObserver([&](const QImage &anImage) {
        if (!measuring)
            return;
        const auto stamp = nuksim::TSimRtspServer::ReadFrameStamp(
            anImage.constBits(), int(anImage.bytesPerLine()), anImage.width(), anImage.height());
        if (stamp)
            latencies.push_back(
                nuksim::TSimRtspServer::StampAgeUs(*stamp, nuksim::TSimRtspServer::StampClockUs())
                / 1000.0);
    });
    for (auto _ : aState) {
        frame.Play(g_url, QStringLiteral("bench"));
        QElapsedTimer wait;
        wait.start();
        while (frame.Player()->FrameCount() == 0 && wait.elapsed() < 20000)
            RunFor(50);
        RunFor(1000); // past the start
        const quint64 frames = frame.Player()->FrameCount();
        const double cpu = CpuSecondsSelf();
        QElapsedTimer wall;
        wall.start();
        measuring = true;
        RunFor(kMeasureMs);
        measuring = false;
        const double seconds = wall.elapsed() / 1000.0;
        aState.counters["client_cpu_pct"] = (CpuSecondsSelf() - cpu) / seconds * 100;
        aState.counters["frames_per_s"] = double(frame.Player()->FrameCount() - frames) / seconds;
        frame.Stop();
    }
    std::sort(latencies.begin(), latencies.end());
    auto at = [&](double q) {
        return latencies.empty() ? -1.0 : latencies[size_t(q * double(latencies.size() - 1))];
    };
    aState.counters["latency_p50_ms"] = at(0.5);
    aState.counters["latency_p95_ms"] = at(0.95);
    aState.counters["latency_max_ms"] = at(1.0);
    aState.counters["painted"] = double(latencies.size());
    TnukVideoPlayer::WaitForPendingStops(10000);
}

void BM_GstLaunchFloor(benchmark::State &aState)
{
    for (auto _ : aState) {
        QProcess pipeline;
        pipeline.start(
            QStringLiteral("gst-launch-1.0"),
            {QStringLiteral("-q"), QStringLiteral("rtspsrc"), QStringLiteral("location=") + g_url,
             QStringLiteral("protocols=tcp"), QStringLiteral("latency=50"), QStringLiteral("!"),
             QStringLiteral("decodebin"), QStringLiteral("!"), QStringLiteral("videoconvert"),
             QStringLiteral("!"), QStringLiteral("video/x-raw,format=RGBx"), QStringLiteral("!"),
             QStringLiteral("fakesink"), QStringLiteral("sync=false")});
        if (!pipeline.waitForStarted(10000)) {
            aState.SkipWithError("gst-launch-1.0 does not start");
            return;
        }
        RunFor(2000); // past the start
        const double cpu = CpuSecondsOf(pipeline.processId());
        QElapsedTimer wall;
        wall.start();
        RunFor(kMeasureMs);
        const double used = CpuSecondsOf(pipeline.processId()) - cpu;
        aState.counters["floor_cpu_pct"] = used / (wall.elapsed() / 1000.0) * 100;
        pipeline.terminate();
        pipeline.waitForFinished(5000);
    }
}

BENCHMARK(BM_ClientShowsStream)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GstLaunchFloor)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const int port = FreePort();
    QProcess camera;
    camera.start(QStringLiteral(NUK_RTSPSIM),
                 {QStringLiteral("--port"), QString::number(port), QStringLiteral("--width"),
                  QStringLiteral("1280"), QStringLiteral("--height"), QStringLiteral("720"),
                  QStringLiteral("--fps"), QStringLiteral("25")});
    if (!camera.waitForStarted(10000) || !camera.waitForReadyRead(10000)) {
        std::fprintf(stderr, "bench_video: the camera simulator does not start\n");
        return 1;
    }
    g_url = QStringLiteral("rtsp://127.0.0.1:%1/main").arg(port);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    camera.terminate();
    camera.waitForFinished(5000);
    return 0;
}
