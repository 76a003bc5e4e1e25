// The camera video of the following page: the client's CPU while the page
// shows one stream, beside the floor (the client's own pipeline decoding the
// same stream into its appsink at the stream's size, nothing painted), and
// how late a frame reaches the screen (from the wall-clock stamp the camera
// simulator writes into each frame to the paint of that frame; for the floor,
// to its arrival on the GUI thread).
//
// The page is the real one: the main window with the following page, at the
// size of the screen (--window, 1920x1080 by default), so the picture has the
// size a user sees, not the stream's. The camera simulator runs as a process
// of its own, so its encoding is not counted. Floor and page take turns
// (floor, page, floor, page), so a change of the machine's load falls on both.

#include "modFollowing.h"
#include "nukBenchUtils.h"
#include "nukGUIUtils.h"
#include "nukModulePages.h"
#include "nukSimRtspServer.h"
#include "nukTabletMain.h"
#include "nukVLC.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using nukbench::CpuSecondsSelf;
using nukbench::FreePort;
using nukbench::RunFor;

constexpr int kMeasureMs = 10000;
constexpr int kRounds = 2;
QString g_url;
QSize g_stream(1280, 720);
QSize g_window(1920, 1080);
QString g_dir;

struct TLatencies
{
    std::vector<double> Ms;
    void Add(const QImage &anImage, int aStreamWidth)
    {
        const auto stamp = nuksim::TSimRtspServer::ReadFrameStamp(
            anImage.constBits(), int(anImage.bytesPerLine()), anImage.width(), anImage.height(),
            aStreamWidth);
        if (stamp)
            Ms.push_back(
                nuksim::TSimRtspServer::StampAgeUs(*stamp, nuksim::TSimRtspServer::StampClockUs())
                / 1000.0);
    }
    double At(double aQuantile)
    {
        if (Ms.empty())
            return -1;
        std::sort(Ms.begin(), Ms.end());
        return Ms[size_t(aQuantile * double(Ms.size() - 1))];
    }
};

// Waits for the first frame, lets the start pass, then measures kMeasureMs.
struct TRun
{
    double CpuSeconds = 0;
    double WallSeconds = 0;
    quint64 Frames = 0;
    bool Started = false;
};

TRun Measure(TnukVideoPlayer *aPlayer, bool &aMeasuring)
{
    TRun run;
    QElapsedTimer wait;
    wait.start();
    while (aPlayer->FrameCount() == 0 && wait.elapsed() < 20000)
        RunFor(50);
    run.Started = aPlayer->FrameCount() > 0;
    RunFor(1000); // past the start
    const quint64 frames = aPlayer->FrameCount();
    const double cpu = CpuSecondsSelf();
    QElapsedTimer wall;
    wall.start();
    aMeasuring = true;
    RunFor(kMeasureMs);
    aMeasuring = false;
    run.WallSeconds = wall.elapsed() / 1000.0;
    run.CpuSeconds = CpuSecondsSelf() - cpu;
    run.Frames = aPlayer->FrameCount() - frames;
    return run;
}

void BM_FollowingPageBesideFloor(benchmark::State &aState)
{
    TnukTabletMainForm::TOptions options;
    for (const TnukModulePageFactory &page : FieldModulePages()) {
        if (page.ModuleIndex == 9)
            options.Pages.push_back(page);
    }
    options.KeyboardDeviceCount = 2;
    options.IniFilename = g_dir + QStringLiteral("/tablet.ini");
    options.JournalFilename = g_dir + QStringLiteral("/journal");
    TnukTabletMainForm window(std::move(options));
    window.resize(g_window);
    window.show();
    window.ShowModule(9);
    auto *page = qobject_cast<TmodFollowingFrame *>(window.FrameOf(window.TabSheet(9)));
    if (!page) {
        aState.SkipWithError("no following page");
        return;
    }
    RunFor(500); // laid out and painted
    TnukVLCFrame *video = page->VideoFrame();
    TnukVideoView *view = video->VLCPlayer();

    TLatencies shown;
    TLatencies arrived;
    bool measuring = false;
    quint64 painted = 0;
    quint64 paintedAsIs = 0;
    video->SetPaintObserver([&](const QImage &anImage) {
        if (!measuring)
            return;
        ++painted;
        const QSize stream = video->Player()->StreamSize();
        if (anImage.size() == TnukVideoPlayer::FittedSize(stream, view->DeviceSize()))
            ++paintedAsIs;
        shown.Add(anImage, stream.width());
    });

    // The floor: the same player, no picture and no shown size, so the
    // frames stay at the stream's size and nothing paints them.
    TnukVideoPlayer floor;
    bool floorMeasuring = false;
    QObject::connect(&floor, &TnukVideoPlayer::FrameArrived, &floor, [&] {
        if (floorMeasuring)
            arrived.Add(floor.Frame(), floor.StreamSize().width());
    });

    TRun client;
    TRun base;
    QSize frameSize;
    for (auto _ : aState) {
        for (int round = 0; round < kRounds; ++round) {
            floor.Play(g_url);
            const TRun f = Measure(&floor, floorMeasuring);
            floor.Stop();
            video->Play(g_url, QStringLiteral("bench"));
            const TRun c = Measure(video->Player(), measuring);
            frameSize = video->Player()->Frame().size();
            video->Stop();
            if (!f.Started || !c.Started) {
                aState.SkipWithError("no frame from the camera simulator");
                return;
            }
            base.CpuSeconds += f.CpuSeconds;
            base.WallSeconds += f.WallSeconds;
            base.Frames += f.Frames;
            client.CpuSeconds += c.CpuSeconds;
            client.WallSeconds += c.WallSeconds;
            client.Frames += c.Frames;
            TnukVideoPlayer::WaitForPendingStops(10000);
        }
    }
    const double clientPct = client.CpuSeconds / client.WallSeconds * 100;
    const double floorPct = base.CpuSeconds / base.WallSeconds * 100;
    aState.counters["client_cpu_pct"] = clientPct;
    aState.counters["floor_cpu_pct"] = floorPct;
    aState.counters["cpu_x_floor"] = floorPct > 0 ? clientPct / floorPct : -1;
    aState.counters["frames_per_s"] = double(client.Frames) / client.WallSeconds;
    aState.counters["floor_frames_per_s"] = double(base.Frames) / base.WallSeconds;
    aState.counters["stream_w"] = g_stream.width();
    aState.counters["stream_h"] = g_stream.height();
    aState.counters["shown_w"] = view->DeviceSize().width();
    aState.counters["shown_h"] = view->DeviceSize().height();
    aState.counters["frame_w"] = frameSize.width();
    aState.counters["frame_h"] = frameSize.height();
    aState.counters["painted"] = double(painted);
    // Paints that copied the frame as it came; the rest scaled it.
    aState.counters["painted_1to1"] = double(paintedAsIs);
    aState.counters["latency_p50_ms"] = shown.At(0.5);
    aState.counters["latency_p95_ms"] = shown.At(0.95);
    aState.counters["latency_max_ms"] = shown.At(1.0);
    aState.counters["floor_latency_p50_ms"] = arrived.At(0.5);
    aState.counters["floor_latency_p95_ms"] = arrived.At(0.95);
    window.close();
}

BENCHMARK(BM_FollowingPageBesideFloor)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// "1280x720" into a size; an invalid size when it is not one.
QSize SizeOf(const QString &aText)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{2,4})x(\\d{2,4})$"));
    const QRegularExpressionMatch m = pattern.match(aText);
    return m.hasMatch() ? QSize(m.captured(1).toInt(), m.captured(2).toInt()) : QSize();
}

QByteArray LoadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
}

} // namespace

int main(int argc, char **argv)
{
    // The tablet's settings of this run stay in a scratch folder; HOME stays,
    // so GStreamer keeps the registry it has (a new one is a scan of seconds).
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    g_dir = config.path();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        QSize *target = arg.startsWith(QStringLiteral("--stream="))   ? &g_stream
                        : arg.startsWith(QStringLiteral("--window=")) ? &g_window
                                                                      : nullptr;
        const QSize size = SizeOf(arg.section(u'=', 1));
        if (!target || !size.isValid()) {
            std::fprintf(stderr,
                         "bench_video: unknown argument %s (--stream=WxH, --window=WxH and the "
                         "benchmark library's own)\n",
                         argv[i]);
            return 2;
        }
        *target = size;
    }
    TdmGuiUtils guiUtils;
    const int port = FreePort();
    QProcess camera;
    camera.start(QStringLiteral(NUK_RTSPSIM),
                 {QStringLiteral("--port"), QString::number(port), QStringLiteral("--width"),
                  QString::number(g_stream.width()), QStringLiteral("--height"),
                  QString::number(g_stream.height()), QStringLiteral("--fps"),
                  QStringLiteral("25")});
    if (!camera.waitForStarted(10000) || !camera.waitForReadyRead(10000)) {
        std::fprintf(stderr, "bench_video: the camera simulator does not start\n");
        return 1;
    }
    g_url = QStringLiteral("rtsp://127.0.0.1:%1/main").arg(port);
    // On stderr: stdout stays the benchmark library's (JSON with
    // --benchmark_format=json).
    std::fprintf(stderr, "bench_video: stream %dx%d, window %dx%d, load %s\n", g_stream.width(),
                 g_stream.height(), g_window.width(), g_window.height(), LoadAverage().constData());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::fprintf(stderr, "bench_video: load at the end %s\n", LoadAverage().constData());
    camera.terminate();
    camera.waitForFinished(5000);
    return 0;
}
