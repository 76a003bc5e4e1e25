/*
 * Runs a loopback RTSP server with two test-picture paths and writes the wall clock into each
 * frame, so a reader can measure latency. start builds one media factory per path from LaunchLine,
 * and each factory makes a private pipeline per client. MediaConfigure hooks StampProbe onto that
 * pipeline's identity element, so every raw I420 frame gets the stamp strip before it is encoded.
 * The GLib loop runs on its own thread, and stop hands teardown to that thread through the loop's
 * context before joining it. The frozen flag and frame counter are shared pointers copied into
 * every probe, so probes never reach into the server object.
 */
#include "nukSimRtspServer.h"

#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>
#include <gst/video/video.h>

#include <QStringList>

#include <algorithm>
#include <chrono>
#include <thread>

namespace nuksim {

namespace {

// Stamps and ages wrap modulo 2^40 microseconds, about 12.7 days.
constexpr std::uint64_t kStampMask = (std::uint64_t(1) << TSimRtspServer::kStampBits) - 1;
// Video-range black and white luma, 219 levels apart, well above the 100-level contrast
// ReadFrameStamp demands.
constexpr std::uint8_t kBlack = 16;
constexpr std::uint8_t kWhite = 235;

void EnsureGstInit()
{
    // The function-local static runs gst_init once, even when several threads call.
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

// What the stamp probe of one client's pipeline shares with the server; it
// outlives the server object when a pipeline is still winding down.
struct TProbeData
{
    std::shared_ptr<std::atomic<bool>> Frozen;
    std::shared_ptr<std::atomic<std::uint64_t>> FramesSent;
};

GstPadProbeReturn StampProbe(GstPad *aPad, GstPadProbeInfo *aInfo, gpointer aUser)
{
    const auto *data = static_cast<const TProbeData *>(aUser);
    // Frozen: the buffer is dropped, so clients stay connected but get no frames and the counter
    // stops.
    if (data->Frozen->load())
        return GST_PAD_PROBE_DROP;
    GstCaps *caps = gst_pad_get_current_caps(aPad);
    if (!caps)
        return GST_PAD_PROBE_OK;
    GstVideoInfo info;
    const bool known = gst_video_info_from_caps(&info, caps);
    gst_caps_unref(caps);
    // Frames without caps or in another format pass unstamped; the strip is written for I420
    // planes only.
    if (!known || GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_I420)
        return GST_PAD_PROBE_OK;
    // Making the buffer writable may give a copy; storing it back makes that copy the one sent on.
    GstBuffer *buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(aInfo));
    GST_PAD_PROBE_INFO_DATA(aInfo) = buffer;
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_WRITE))
        return GST_PAD_PROBE_OK;
    const int width = GST_VIDEO_FRAME_WIDTH(&frame);
    const int height = GST_VIDEO_FRAME_HEIGHT(&frame);
    TSimRtspServer::WriteFrameStamp(
        static_cast<std::uint8_t *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)),
        GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), width, height, TSimRtspServer::StampClockUs());
    // Grey chroma under the strip, so colour does not bleed into the blocks.
    const int block = TSimRtspServer::StampBlockSize(width);
    // I420 chroma is half size each way, so grey covers block/2 rows and half the strip's width,
    // clamped to the plane; at 640 wide, 168 columns by 4 rows.
    for (int plane = 1; plane <= 2; ++plane) {
        auto *p = static_cast<std::uint8_t *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, plane));
        const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, plane);
        const int w = std::min(block * TSimRtspServer::kStampBlocks / 2, (width + 1) / 2);
        for (int y = 0; y < block / 2 && y < (height + 1) / 2; ++y)
            std::fill_n(p + y * stride, w, std::uint8_t(128));
    }
    gst_video_frame_unmap(&frame);
    data->FramesSent->fetch_add(1);
    return GST_PAD_PROBE_OK;
}

// Called for each new media; with unshared factories that is once per client pipeline.
void MediaConfigure(GstRTSPMediaFactory *, GstRTSPMedia *aMedia, gpointer aUser)
{
    const auto *shared = static_cast<const TProbeData *>(aUser);
    GstElement *element = gst_rtsp_media_get_element(aMedia);
    if (!element)
        return;
    if (GstElement *stamp = gst_bin_get_by_name_recurse_up(GST_BIN(element), "stamp")) {
        if (GstPad *pad = gst_element_get_static_pad(stamp, "src")) {
            // Each probe owns a heap copy of the shared pointers, freed by the notify when the
            // probe goes, so a pipeline winding down after stop keeps the counters alive.
            gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, StampProbe, new TProbeData(*shared),
                              [](gpointer p) { delete static_cast<TProbeData *>(p); });
            gst_object_unref(pad);
        }
        gst_object_unref(stamp);
    }
    gst_object_unref(element);
}

GstRTSPFilterResult RemoveClient(GstRTSPServer *, GstRTSPClient *, gpointer)
{
    return GST_RTSP_FILTER_REMOVE;
}

GstRTSPFilterResult RemoveSession(GstRTSPSessionPool *, GstRTSPSession *, gpointer)
{
    return GST_RTSP_FILTER_REMOVE;
}

QString LaunchLine(const char *aPattern, const TSimRtspServer::TOptions &aOptions)
{
    // Bitrate is a tenth of a bit per pixel of each frame, at least 200000: 640 x 360 at 25 fps
    // gives 576000; x264enc takes kbit/s, hence the division by 1000 there, and the key-frame
    // interval of Fps frames gives one a second.
    const int bitrate = std::max(200000, aOptions.Width * aOptions.Height * aOptions.Fps / 10);
    QString encoder;
    if (HasElement("openh264enc"))
        encoder
            = QStringLiteral("openh264enc bitrate=%1 gop-size=%2").arg(bitrate).arg(aOptions.Fps);
    else
        encoder = QStringLiteral("x264enc tune=zerolatency speed-preset=ultrafast bitrate=%1 "
                                 "key-int-max=%2")
                      .arg(bitrate / 1000)
                      .arg(aOptions.Fps);
    // timeoverlay is optional; its font grows with height, 18 at 360 rows.
    const QString overlay
        = HasElement("timeoverlay")
              ? QStringLiteral(" ! timeoverlay halignment=right valignment=bottom "
                               "font-desc=\"Sans %1\"")
                    .arg(std::max(8, aOptions.Height / 20))
              : QString();
    // The identity named stamp sits between raw video and encoder, so MediaConfigure finds it and
    // the probe edits frames before coding; pay0 is the payloader name the RTSP media factory
    // looks for.
    return QStringLiteral("( videotestsrc is-live=true pattern=%1 ! "
                          "video/x-raw,format=I420,width=%2,height=%3,framerate=%4/1%5 ! "
                          "identity name=stamp ! %6 ! rtph264pay name=pay0 pt=96 "
                          "config-interval=1 )")
        .arg(QLatin1String(aPattern))
        .arg(aOptions.Width)
        .arg(aOptions.Height)
        .arg(aOptions.Fps)
        .arg(overlay, encoder);
}

} // namespace

struct TSimRtspServer::TImpl
{
    GMainContext *Context = nullptr;
    GMainLoop *Loop = nullptr;
    GstRTSPServer *Server = nullptr;
    guint SourceId = 0;
    std::thread Thread;
    // Its address is the user data of both factories' media-configure signals; MediaConfigure
    // copies it for each pipeline.
    TProbeData Probe;
};

// Flag and counter are made once here; start does not reset them, so they carry over a stop and
// restart.
TSimRtspServer::TSimRtspServer()
    : m_frozen(std::make_shared<std::atomic<bool>>(false))
    , m_framesSent(std::make_shared<std::atomic<std::uint64_t>>(0))
{
    EnsureGstInit();
}

TSimRtspServer::~TSimRtspServer()
{
    stop();
}

bool TSimRtspServer::Available(QString *aMissing)
{
    EnsureGstInit();
    QStringList missing;
    for (const char *name : {"videotestsrc", "rtph264pay", "identity"}) {
        if (!HasElement(name))
            missing << QLatin1String(name);
    }
    if (!HasElement("openh264enc") && !HasElement("x264enc"))
        missing << QStringLiteral("openh264enc or x264enc");
    if (aMissing)
        *aMissing = missing.join(QStringLiteral(", "));
    return missing.isEmpty();
}

bool TSimRtspServer::start(int aPort, const TOptions &aOptions)
{
    // A second start while running returns false and leaves the running server alone.
    if (d || !Available())
        return false;
    auto impl = std::make_unique<TImpl>();
    impl->Probe = {m_frozen, m_framesSent};
    impl->Context = g_main_context_new();
    impl->Loop = g_main_loop_new(impl->Context, FALSE);
    impl->Server = gst_rtsp_server_new();
    // Loopback only: the simulator is no camera for a network.
    gst_rtsp_server_set_address(impl->Server, "127.0.0.1");
    // Port 0 lets the system choose; get_bound_port below reads the port actually bound.
    gst_rtsp_server_set_service(impl->Server, QByteArray::number(aPort).constData());

    GstRTSPMountPoints *mounts = gst_rtsp_server_get_mount_points(impl->Server);
    for (const auto &[path, pattern] : {std::pair{"/main", "smpte"}, std::pair{"/goal", "ball"}}) {
        GstRTSPMediaFactory *factory = gst_rtsp_media_factory_new();
        gst_rtsp_media_factory_set_launch(factory,
                                          LaunchLine(pattern, aOptions).toUtf8().constData());
        // Unshared, so each client gets its own pipeline and its own stamp probe.
        gst_rtsp_media_factory_set_shared(factory, FALSE);
        g_signal_connect(factory, "media-configure", G_CALLBACK(MediaConfigure), &impl->Probe);
        gst_rtsp_mount_points_add_factory(mounts, path, factory);
    }
    g_object_unref(mounts);

    impl->SourceId = gst_rtsp_server_attach(impl->Server, impl->Context);
    if (impl->SourceId == 0) {
        g_object_unref(impl->Server);
        g_main_loop_unref(impl->Loop);
        g_main_context_unref(impl->Context);
        return false;
    }
    m_port = gst_rtsp_server_get_bound_port(impl->Server);
    // The thread makes the context its default while the loop runs, so sources created inside the
    // loop attach to it.
    impl->Thread = std::thread([ctx = impl->Context, loop = impl->Loop] {
        g_main_context_push_thread_default(ctx);
        g_main_loop_run(loop);
        g_main_context_pop_thread_default(ctx);
    });
    // d is set only after every step succeeded, so isRunning is true only for a listening server.
    d = std::move(impl);
    return true;
}

void TSimRtspServer::stop()
{
    if (!d)
        return;
    // Teardown runs in the loop thread that owns the context, so clients and sessions are not
    // removed while that thread serves them.
    g_main_context_invoke(
        d->Context,
        [](gpointer p) -> gboolean {
            auto *impl = static_cast<TImpl *>(p);
            gst_rtsp_server_client_filter(impl->Server, RemoveClient, nullptr);
            if (GstRTSPSessionPool *pool = gst_rtsp_server_get_session_pool(impl->Server)) {
                gst_rtsp_session_pool_filter(pool, RemoveSession, nullptr);
                g_object_unref(pool);
            }
            if (GSource *source = g_main_context_find_source_by_id(impl->Context, impl->SourceId))
                g_source_destroy(source);
            g_main_loop_quit(impl->Loop);
            return G_SOURCE_REMOVE;
        },
        d.get());
    // join returns once the callback has quit the loop; only then are the objects released.
    d->Thread.join();
    g_object_unref(d->Server);
    g_main_loop_unref(d->Loop);
    g_main_context_unref(d->Context);
    d.reset();
}

bool TSimRtspServer::isRunning() const
{
    return bool(d);
}

QString TSimRtspServer::url(const QString &aPath) const
{
    return QStringLiteral("rtsp://127.0.0.1:%1%2").arg(m_port).arg(aPath);
}

int TSimRtspServer::StampBlockSize(int aWidth)
{
    // Whole 8-pixel blocks: the encoder's transform blocks keep them sharp.
    return std::max(8, (aWidth / kStampBlocks) & ~7);
}

std::uint64_t TSimRtspServer::StampClockUs()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(now).count())
           & kStampMask;
}

void TSimRtspServer::WriteFrameStamp(std::uint8_t *aLuma, int aStride, int aWidth, int aHeight,
                                     std::uint64_t aStampUs)
{
    const int block = StampBlockSize(aWidth);
    // A strip that does not fit is skipped: at 320 wide the block is 8 and the strip 336 pixels,
    // so the frame stays unstamped.
    if (block * kStampBlocks > aWidth || block > aHeight)
        return;
    for (int b = 0; b < kStampBlocks; ++b) {
        bool white;
        if (b < 2)
            white = b == 0;
        else
            white = (aStampUs >> (kStampBits - 1 - (b - 2))) & 1;
        for (int y = 0; y < block; ++y)
            std::fill_n(aLuma + y * aStride + b * block, block, white ? kWhite : kBlack);
    }
}

std::optional<std::uint64_t> TSimRtspServer::ReadFrameStamp(const std::uint8_t *aPixels,
                                                            int aStride, int aWidth, int aHeight,
                                                            int aStreamWidth)
{
    const int sent = aStreamWidth > 0 ? aStreamWidth : aWidth;
    // The block size in this picture's pixels.
    const double block = double(StampBlockSize(sent)) * aWidth / sent;
    if (!aPixels || block < 2 || block * kStampBlocks > aWidth || block > aHeight)
        return std::nullopt;
    auto level = [&](int b) {
        // Samples each block's centre; averaging the first three bytes gives the same level for
        // RGBx and BGRx.
        const int x = std::min(aWidth - 1, int((b + 0.5) * block));
        const int y = std::min(aHeight - 1, int(block / 2));
        const std::uint8_t *p = aPixels + y * aStride + x * 4;
        return (int(p[0]) + int(p[1]) + int(p[2])) / 3;
    };
    const int white = level(0);
    const int black = level(1);
    // Under 100 levels between the calibration blocks means there is no strip, for example
    // ordinary picture content.
    if (white - black < 100)
        return std::nullopt;
    const int threshold = (white + black) / 2;
    std::uint64_t stamp = 0;
    for (int b = 2; b < kStampBlocks; ++b)
        stamp = (stamp << 1) | (level(b) > threshold ? 1 : 0);
    return stamp;
}

std::int64_t TSimRtspServer::StampAgeUs(std::uint64_t aStampUs, std::uint64_t aLaterUs)
{
    // Unsigned subtraction and the mask give the difference modulo 2^40: a stamp of 2^40 - 10 read
    // at 5 is 15 microseconds old.
    std::int64_t age = std::int64_t((aLaterUs - aStampUs) & kStampMask);
    // A stamp "from the future" (clock steps) wraps to a huge age; show it negative.
    if (age > std::int64_t(kStampMask / 2))
        age -= std::int64_t(kStampMask) + 1;
    return age;
}

} // namespace nuksim
