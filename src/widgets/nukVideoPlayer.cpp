#include "nukVideoPlayer.h"

#include "nukModules.h"
#include "nukStateObject.h"

#include <QMutex>
#include <QStringList>
#include <QUrl>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace {

// The jitter buffer's share of the delay; TCP brings packets in order, so
// little is needed, and older packets are dropped rather than shown late.
constexpr guint kLatencyMs = 50;
constexpr guint64 kTcpTimeoutUs = 5'000'000;
constexpr int kMaxShownSide = 8192;

// GStreamer's start-up scans every plug-in when its registry is new (seconds
// on a new user's first start) and reads the registry otherwise: it runs on a
// thread of its own, begun when a page that shows video is first selected or
// a player first plays, and neither the program's start nor the GUI thread
// waits for it.
constexpr int kGstWaitMs = 20;

std::shared_future<void> &GstInit()
{
    static std::shared_future<void> init
        = std::async(std::launch::async, [] { gst_init(nullptr, nullptr); }).share();
    return init;
}

bool GstReady()
{
    return GstInit().wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void EnsureGstInit()
{
    GstInit().wait();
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
    // not shown any more. BGRx is Qt's RGB32 on a little-endian machine, the
    // format of the backing store, so painting it is a plain copy.
    return QImage(
        static_cast<uchar *>(GST_VIDEO_FRAME_PLANE_DATA(&mapped->Frame, 0)),
        GST_VIDEO_FRAME_WIDTH(&mapped->Frame), GST_VIDEO_FRAME_HEIGHT(&mapped->Frame),
        GST_VIDEO_FRAME_PLANE_STRIDE(&mapped->Frame, 0), QImage::Format_RGB32,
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
    QSize LatestStream;
    std::atomic<bool> Queued{false};

    // The size the frames are scaled to. Only the streaming thread sets the
    // filter's caps (the GUI thread only leaves a new box here), so a resize
    // never waits for a frame being decoded; the next frame renegotiates.
    QMutex SizeMutex;
    GstElement *SizeFilter = nullptr; // a reference of ours
    QSize Stream;                     // decoded, square pixels
    QSize Box;                        // shown in; empty: the stream's size
    QSize Applied;
    std::atomic<bool> SizeChanged{false};

    TSink() = default;
    TSink(const TSink &) = delete;
    TSink &operator=(const TSink &) = delete;
    ~TSink()
    {
        if (SizeFilter)
            gst_object_unref(SizeFilter);
    }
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

void TnukVideoPlayer::Prepare()
{
    GstInit();
}

bool TnukVideoPlayer::Available(QString *aMissing)
{
    EnsureGstInit();
    QStringList missing;
    for (const char *name : {"rtspsrc", "decodebin", "videoconvert", "videoscale", "capsfilter",
                             "appsink", "rtph264depay"}) {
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
    FStreamSize = QSize();
    FProblem = TState::Playing;
    SetState(TState::Stopped);
}

void TnukVideoPlayer::StartPipeline()
{
    TearDown();
    if (!GstReady()) {
        // Tried again shortly; until then the picture says it is connecting.
        FSinceFrame.restart();
        SetState(TState::Connecting);
        FRetryTimer.start(kGstWaitMs);
        return;
    }
    GstElement *pipeline = gst_pipeline_new("camera");
    GstElement *source = gst_element_factory_make("rtspsrc", "source");
    GstElement *decoder = gst_element_factory_make("decodebin", "decoder");
    GstElement *convert = gst_element_factory_make("videoconvert", "convert");
    GstElement *scale = gst_element_factory_make("videoscale", "scale");
    GstElement *size = gst_element_factory_make("capsfilter", "size");
    GstElement *appsink = gst_element_factory_make("appsink", "sink");
    if (!pipeline || !source || !decoder || !convert || !scale || !size || !appsink) {
        for (GstElement *e : {pipeline, source, decoder, convert, scale, size, appsink}) {
            if (e)
                gst_object_unref(e);
        }
        Restart(TState::Lost, QStringLiteral("GStreamer elements missing"));
        return;
    }
    g_object_set(source, "location", FLocation.toUtf8().constData(), "latency", kLatencyMs,
                 "drop-on-latency", TRUE, "tcp-timeout", kTcpTimeoutUs, nullptr);
    gst_util_set_object_arg(G_OBJECT(source), "protocols", "tcp");
    GstCaps *caps = gst_caps_from_string("video/x-raw,format=BGRx");
    g_object_set(appsink, "caps", caps, "sync", FALSE, "max-buffers", 1u, "drop", TRUE,
                 "emit-signals", FALSE, nullptr);
    // Any size until the stream's is known; the probe below sets it then.
    g_object_set(size, "caps", caps, nullptr);
    gst_caps_unref(caps);
    // Bilinear: nearest neighbour shows stairs on the lines of the pitch, and
    // the taps of sinc or lanczos cost twice as much for little to see.
    // One thread: a second one took about 1 ms off the median latency of a
    // 1635x919 picture and nothing off the processor time.
    gst_util_set_object_arg(G_OBJECT(scale), "method", "bilinear");

    gst_bin_add_many(GST_BIN(pipeline), source, decoder, convert, scale, size, appsink, nullptr);
    gst_element_link_many(convert, scale, size, appsink, nullptr);
    g_signal_connect(source, "pad-added", G_CALLBACK(LinkToSinkPad), decoder);
    g_signal_connect(decoder, "pad-added", G_CALLBACK(LinkToSinkPad), convert);
    g_signal_connect(decoder, "deep-element-added", G_CALLBACK(DecoderAdded), nullptr);

    // Before the scaler: the stream's size from its caps, and a new box
    // taken with the next frame.
    auto ScaleInput = [](GstPad *, GstPadProbeInfo *anInfo, gpointer aUser) -> GstPadProbeReturn {
        TSink &s = **static_cast<std::shared_ptr<TSink> *>(aUser);
        if (GST_PAD_PROBE_INFO_TYPE(anInfo) & GST_PAD_PROBE_TYPE_BUFFER) {
            if (s.SizeChanged.exchange(false))
                ApplySize(s, QSize());
            return GST_PAD_PROBE_OK;
        }
        GstEvent *event = GST_PAD_PROBE_INFO_EVENT(anInfo);
        if (!event || GST_EVENT_TYPE(event) != GST_EVENT_CAPS)
            return GST_PAD_PROBE_OK;
        GstCaps *caps = nullptr;
        gst_event_parse_caps(event, &caps);
        GstVideoInfo info;
        if (caps && gst_video_info_from_caps(&info, caps) && info.width > 0 && info.height > 0) {
            // Shown with square pixels: a stream of wide pixels is wider.
            int width = info.width;
            if (info.par_n > 0 && info.par_d > 0)
                width = int(gst_util_uint64_scale_int(guint64(info.width), info.par_n, info.par_d));
            ApplySize(s, QSize(std::max(1, width), info.height));
        }
        return GST_PAD_PROBE_OK;
    };
    auto sink = std::make_shared<TSink>();
    sink->Receiver = this;
    sink->SizeFilter = GST_ELEMENT(gst_object_ref(size));
    sink->Box = FShownSize;
    if (GstPad *pad = gst_element_get_static_pad(scale, "sink")) {
        gst_pad_add_probe(
            pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
            ScaleInput, new std::shared_ptr<TSink>(sink),
            [](gpointer p) { delete static_cast<std::shared_ptr<TSink> *>(p); });
        gst_object_unref(pad);
    }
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

QSize TnukVideoPlayer::FittedSize(const QSize &aStream, const QSize &aBox)
{
    if (aStream.isEmpty())
        return QSize();
    if (aBox.isEmpty())
        return aStream;
    return aStream.scaled(aBox, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

void TnukVideoPlayer::SetShownSize(const QSize &aBox)
{
    // Larger than any screen is a layout without bounds, not a picture.
    const QSize box
        = aBox.isEmpty() ? QSize() : aBox.boundedTo(QSize(kMaxShownSide, kMaxShownSide));
    if (box == FShownSize)
        return;
    FShownSize = box;
    if (!FPipeline)
        return;
    TSink &sink = *FPipeline->Sink;
    {
        QMutexLocker lock(&sink.SizeMutex);
        sink.Box = box;
    }
    sink.SizeChanged = true;
}

void TnukVideoPlayer::ApplySize(TSink &aSink, QSize aStream)
{
    QSize target;
    {
        QMutexLocker lock(&aSink.SizeMutex);
        if (!aStream.isEmpty())
            aSink.Stream = aStream;
        target = FittedSize(aSink.Stream, aSink.Box);
        if (target.isEmpty() || target == aSink.Applied)
            return;
        aSink.Applied = target;
    }
    GstCaps *caps
        = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", "width", G_TYPE_INT,
                              target.width(), "height", G_TYPE_INT, target.height(),
                              "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
    g_object_set(aSink.SizeFilter, "caps", caps, nullptr);
    gst_caps_unref(caps);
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
    QSize stream;
    {
        QMutexLocker lock(&sink->SizeMutex);
        stream = sink->Stream;
    }
    QMutexLocker lock(&sink->Mutex);
    TnukVideoPlayer *receiver = sink->Receiver;
    if (!receiver)
        return;
    sink->Latest = image;
    sink->LatestStream = stream.isEmpty() ? image.size() : stream;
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
    QSize stream;
    {
        QMutexLocker lock(&aSink->Mutex);
        aSink->Queued = false;
        image = std::move(aSink->Latest);
        aSink->Latest = QImage();
        stream = aSink->LatestStream;
    }
    if (!FPipeline || FPipeline->Sink != aSink || image.isNull())
        return;
    FFrame = std::move(image);
    FStreamSize = stream;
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
