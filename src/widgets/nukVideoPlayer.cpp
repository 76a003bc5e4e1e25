#include "nukVideoPlayer.h"

#include "nukModules.h"
#include "nukStateObject.h"

#include <QMutex>
#include <QStringList>
#include <QUrl>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// The jitter buffer's share of the delay; TCP brings packets in order, so
// little is needed, and older packets are dropped rather than shown late.
constexpr guint kLatencyMs = 50;
constexpr guint64 kTcpTimeoutUs = 5'000'000;

void EnsureGstInit()
{
    static const bool done = [] {
        gst_init(nullptr, nullptr);
        return true;
    }();
    (void)done;
}

bool HasElement(const char *aName)
{
    GstElementFactory *factory = gst_element_factory_find(aName);
    if (!factory)
        return false;
    gst_object_unref(factory);
    return true;
}

// Pipelines winding down in the background.
struct TPendingStops
{
    std::mutex Mutex;
    std::condition_variable Done;
    int Count = 0;
};

TPendingStops &PendingStopsState()
{
    static TPendingStops state;
    return state;
}

// A decoded frame kept mapped for as long as a QImage shows it.
struct TMappedFrame
{
    GstSample *Sample = nullptr;
    GstVideoFrame Frame{};
};

QImage ImageOfSample(GstSample *aSample)
{
    GstCaps *caps = gst_sample_get_caps(aSample);
    GstBuffer *buffer = gst_sample_get_buffer(aSample);
    GstVideoInfo info;
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps)) {
        gst_sample_unref(aSample);
        return {};
    }
    auto *mapped = new TMappedFrame;
    mapped->Sample = aSample;
    if (!gst_video_frame_map(&mapped->Frame, &info, buffer, GST_MAP_READ)) {
        gst_sample_unref(aSample);
        delete mapped;
        return {};
    }
    // No copy: the image reads the decoded buffer and lets it go when it is
    // not shown any more.
    return QImage(
        static_cast<uchar *>(GST_VIDEO_FRAME_PLANE_DATA(&mapped->Frame, 0)),
        GST_VIDEO_FRAME_WIDTH(&mapped->Frame), GST_VIDEO_FRAME_HEIGHT(&mapped->Frame),
        GST_VIDEO_FRAME_PLANE_STRIDE(&mapped->Frame, 0), QImage::Format_RGBX8888,
        [](void *p) {
            auto *m = static_cast<TMappedFrame *>(p);
            gst_video_frame_unmap(&m->Frame);
            gst_sample_unref(m->Sample);
            delete m;
        },
        mapped);
}

void LinkToSinkPad(GstElement *, GstPad *aPad, gpointer aNext)
{
    GstPad *sink = gst_element_get_static_pad(GST_ELEMENT(aNext), "sink");
    if (sink && !gst_pad_is_linked(sink))
        gst_pad_link(aPad, sink);
    if (sink)
        gst_object_unref(sink);
}

void DecoderAdded(GstBin *, GstBin *, GstElement *anElement, gpointer)
{
    // Frame threading holds a frame per thread before the first leaves the
    // decoder; slices keep the delay at one frame.
    GObjectClass *type = G_OBJECT_GET_CLASS(anElement);
    if (g_object_class_find_property(type, "thread-type"))
        gst_util_set_object_arg(G_OBJECT(anElement), "thread-type", "slice");
    // A stream joined between key frames decodes to grey smears until the
    // next one; show nothing rather than those.
    if (g_object_class_find_property(type, "output-corrupt"))
        g_object_set(anElement, "output-corrupt", FALSE, nullptr);
}

} // namespace

// What the streaming thread shares with the player. Receiver is cleared
// before the pipeline is let go, so no frame reaches a player that stopped or
// is gone.
struct TnukVideoPlayer::TSink
{
    QMutex Mutex;
    TnukVideoPlayer *Receiver = nullptr;
    QImage Latest;
    std::atomic<bool> Queued{false};
};

struct TnukVideoPlayer::TPipeline
{
    GstElement *Pipeline = nullptr;
    GstBus *Bus = nullptr;
    std::shared_ptr<TSink> Sink;
};

TnukVideoPlayer::TnukVideoPlayer(QObject *aParent)
    : TnukVideoPlayer(TTimings(), aParent)
{}

TnukVideoPlayer::TnukVideoPlayer(const TTimings &aTimings, QObject *aParent)
    : QObject(aParent)
    , FTimings(aTimings)
{
    EnsureGstInit();
    FPollTimer.setInterval(FTimings.PollMs);
    connect(&FPollTimer, &QTimer::timeout, this, &TnukVideoPlayer::Poll);
    FRetryTimer.setSingleShot(true);
    connect(&FRetryTimer, &QTimer::timeout, this, [this] {
        if (!FLocation.isEmpty())
            StartPipeline();
    });
}

TnukVideoPlayer::~TnukVideoPlayer()
{
    Stop();
}

bool TnukVideoPlayer::Available(QString *aMissing)
{
    EnsureGstInit();
    QStringList missing;
    for (const char *name : {"rtspsrc", "decodebin", "videoconvert", "appsink", "rtph264depay"}) {
        if (!HasElement(name))
            missing << QLatin1String(name);
    }
    if (!HasElement("avdec_h264") && !HasElement("openh264dec"))
        missing << QStringLiteral("avdec_h264 or openh264dec");
    if (aMissing)
        *aMissing = missing.join(QStringLiteral(", "));
    return missing.isEmpty();
}

QString TnukVideoPlayer::LoggableLocation(const QString &aLocation)
{
    const QUrl url(aLocation);
    if (!url.isValid())
        return QStringLiteral("(not a URL)");
    return url.toString(QUrl::RemoveUserInfo);
}

bool TnukVideoPlayer::Play(const QString &aLocation)
{
    Stop();
    if (!IsPlayableStreamLocation(aLocation)) {
        if (!aLocation.isEmpty())
            ModuleManagerLog(1, QStringLiteral("Video: not an rtsp:// location, not played: ")
                                    + LoggableLocation(aLocation));
        return false;
    }
    FLocation = aLocation;
    FPollTimer.start();
    StartPipeline();
    return true;
}

void TnukVideoPlayer::Stop()
{
    FRetryTimer.stop();
    FPollTimer.stop();
    TearDown();
    FLocation.clear();
    FFrame = QImage();
    FProblem = TState::Playing;
    SetState(TState::Stopped);
}

void TnukVideoPlayer::StartPipeline()
{
    TearDown();
    GstElement *pipeline = gst_pipeline_new("camera");
    GstElement *source = gst_element_factory_make("rtspsrc", "source");
    GstElement *decoder = gst_element_factory_make("decodebin", "decoder");
    GstElement *convert = gst_element_factory_make("videoconvert", "convert");
    GstElement *appsink = gst_element_factory_make("appsink", "sink");
    if (!pipeline || !source || !decoder || !convert || !appsink) {
        for (GstElement *e : {pipeline, source, decoder, convert, appsink}) {
            if (e)
                gst_object_unref(e);
        }
        Restart(TState::Lost, QStringLiteral("GStreamer elements missing"));
        return;
    }
    g_object_set(source, "location", FLocation.toUtf8().constData(), "latency", kLatencyMs,
                 "drop-on-latency", TRUE, "tcp-timeout", kTcpTimeoutUs, nullptr);
    gst_util_set_object_arg(G_OBJECT(source), "protocols", "tcp");
    GstCaps *caps = gst_caps_from_string("video/x-raw,format=RGBx");
    g_object_set(appsink, "caps", caps, "sync", FALSE, "max-buffers", 1u, "drop", TRUE,
                 "emit-signals", FALSE, nullptr);
    gst_caps_unref(caps);

    gst_bin_add_many(GST_BIN(pipeline), source, decoder, convert, appsink, nullptr);
    gst_element_link(convert, appsink);
    g_signal_connect(source, "pad-added", G_CALLBACK(LinkToSinkPad), decoder);
    g_signal_connect(decoder, "pad-added", G_CALLBACK(LinkToSinkPad), convert);
    g_signal_connect(decoder, "deep-element-added", G_CALLBACK(DecoderAdded), nullptr);

    auto sink = std::make_shared<TSink>();
    sink->Receiver = this;
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink *aAppSink, gpointer aUser) -> GstFlowReturn {
        OnNewSample(aAppSink, aUser);
        return GST_FLOW_OK;
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(appsink), &callbacks, new std::shared_ptr<TSink>(sink),
                               [](gpointer p) { delete static_cast<std::shared_ptr<TSink> *>(p); });

    FPipeline = std::make_unique<TPipeline>();
    FPipeline->Pipeline = pipeline;
    FPipeline->Bus = gst_element_get_bus(pipeline);
    FPipeline->Sink = sink;
    FSinceFrame.restart();
    SetState(TState::Connecting);
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        Restart(TState::Lost, QStringLiteral("the pipeline does not start"));
}

void TnukVideoPlayer::OnNewSample(void *anAppSink, void *aUser)
{
    GstSample *sample = gst_app_sink_pull_sample(static_cast<GstAppSink *>(anAppSink));
    if (!sample)
        return;
    const std::shared_ptr<TSink> &sink = *static_cast<std::shared_ptr<TSink> *>(aUser);
    const QImage image = ImageOfSample(sample);
    if (image.isNull())
        return;
    QMutexLocker lock(&sink->Mutex);
    TnukVideoPlayer *receiver = sink->Receiver;
    if (!receiver)
        return;
    sink->Latest = image;
    // One queued call at a time: a GUI thread that falls behind sees the
    // newest frame, not a backlog.
    if (!sink->Queued.exchange(true)) {
        std::shared_ptr<TSink> keep = sink;
        QMetaObject::invokeMethod(
            receiver, [receiver, keep] { receiver->TakeFrame(keep); }, Qt::QueuedConnection);
    }
}

void TnukVideoPlayer::TakeFrame(const std::shared_ptr<TSink> &aSink)
{
    QImage image;
    {
        QMutexLocker lock(&aSink->Mutex);
        aSink->Queued = false;
        image = std::move(aSink->Latest);
        aSink->Latest = QImage();
    }
    if (!FPipeline || FPipeline->Sink != aSink || image.isNull())
        return;
    FFrame = std::move(image);
    ++FFrameCount;
    FSinceFrame.restart();
    FProblem = TState::Playing;
    SetState(TState::Playing);
    Q_EMIT FrameArrived();
}

void TnukVideoPlayer::TearDown()
{
    if (!FPipeline)
        return;
    std::unique_ptr<TPipeline> old = std::move(FPipeline);
    {
        QMutexLocker lock(&old->Sink->Mutex);
        old->Sink->Receiver = nullptr;
        old->Sink->Latest = QImage();
    }
    gst_object_unref(old->Bus);
    GstElement *pipeline = old->Pipeline;
    {
        std::lock_guard lock(PendingStopsState().Mutex);
        ++PendingStopsState().Count;
    }
    // An RTSP teardown waits for the camera's answer; the GUI must not.
    std::thread([pipeline] {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        TPendingStops &pending = PendingStopsState();
        std::lock_guard lock(pending.Mutex);
        --pending.Count;
        pending.Done.notify_all();
    }).detach();
}

void TnukVideoPlayer::Restart(TState aReason, const QString &aWhy)
{
    TearDown();
    if (FProblem != aReason)
        ModuleManagerLog(
            1, QStringLiteral("Video %1: %2; reconnecting").arg(LoggableLocation(FLocation), aWhy));
    FProblem = aReason;
    if (aReason == TState::Frozen)
        ++FWatchdogTrips;
    ++FRestarts;
    SetState(aReason);
    FRetryTimer.start(FTimings.RetryMs);
}

void TnukVideoPlayer::Poll()
{
    if (!FPipeline)
        return;
    while (FPipeline) {
        GstMessage *message = gst_bus_pop_filtered(
            FPipeline->Bus, GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
        if (!message)
            break;
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
            GError *error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            const QString text = error ? QString::fromUtf8(error->message) : QString();
            if (error)
                g_error_free(error);
            gst_message_unref(message);
            Restart(TState::Lost, text.isEmpty() ? QStringLiteral("stream error") : text);
            return;
        }
        gst_message_unref(message);
        Restart(TState::Lost, QStringLiteral("end of stream"));
        return;
    }
    if (FSinceFrame.elapsed() >= FTimings.WatchdogMs)
        Restart(TState::Frozen,
                QStringLiteral("no picture for %1 s").arg(FTimings.WatchdogMs / 1000.0));
}

void TnukVideoPlayer::SetState(TState aState)
{
    if (FState == aState)
        return;
    FState = aState;
    Q_EMIT StateChanged(aState);
}

int TnukVideoPlayer::PendingStops()
{
    std::lock_guard lock(PendingStopsState().Mutex);
    return PendingStopsState().Count;
}

bool TnukVideoPlayer::WaitForPendingStops(int aTimeoutMs)
{
    TPendingStops &pending = PendingStopsState();
    std::unique_lock lock(pending.Mutex);
    return pending.Done.wait_for(lock, std::chrono::milliseconds(aTimeoutMs),
                                 [&pending] { return pending.Count == 0; });
}
