// The camera simulator: RTSP test streams on 127.0.0.1 for the cameras of the
// tracking simulator, so the following page shows live video without a camera.
#include "nukSimRtspServer.h"
#include "nukToolSignals.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace {

// Returns the value when it parses as an integer from 1 to aMax, else -1, so one sign test covers
// text that is not a number and values out of range alike.
int positiveOption(const QCommandLineParser &aParser, const QCommandLineOption &anOption, int aMax)
{
    bool ok = false;
    const int value = aParser.value(anOption).toInt(&ok);
    return ok && value >= 1 && value <= aMax ? value : -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("nukRtspSim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Simulated cameras: RTSP test streams /main and /goal on 127.0.0.1."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to listen on (default 8554)."),
                                        QStringLiteral("N"), QStringLiteral("8554"));
    const QCommandLineOption widthOption(QStringLiteral("width"),
                                         QStringLiteral("Picture width (default 640)."),
                                         QStringLiteral("W"), QStringLiteral("640"));
    const QCommandLineOption heightOption(QStringLiteral("height"),
                                          QStringLiteral("Picture height (default 360)."),
                                          QStringLiteral("H"), QStringLiteral("360"));
    const QCommandLineOption fpsOption(QStringLiteral("fps"),
                                       QStringLiteral("Frames per second (default 25)."),
                                       QStringLiteral("F"), QStringLiteral("25"));
    parser.addOptions({portOption, widthOption, heightOption, fpsOption});
    parser.process(app);

    const int port = positiveOption(parser, portOption, 65535);
    nuksim::TSimRtspServer::TOptions options;
    // The lower limits of 64 and 16 are checked below, so --width 32 passes here but still exits
    // with code 2.
    options.Width = positiveOption(parser, widthOption, 3840);
    options.Height = positiveOption(parser, heightOption, 2160);
    options.Fps = positiveOption(parser, fpsOption, 60);
    // fps needs only the -1 test, since positiveOption already held it to 1..60.
    if (port < 0 || options.Width < 64 || options.Height < 16 || options.Fps < 0) {
        std::fprintf(stderr, "nukRtspSim: port 1..65535, width 64..3840, height 16..2160, "
                             "fps 1..60\n");
        return 2;
    }
    QString missing;
    // Checked first so the message can name the missing elements; start would only return false.
    if (!nuksim::TSimRtspServer::Available(&missing)) {
        std::fprintf(stderr, "nukRtspSim: GStreamer elements missing: %s\n", qPrintable(missing));
        return 1;
    }
    nuksim::TSimRtspServer server;
    if (!server.start(port, options)) {
        std::fprintf(stderr, "nukRtspSim: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("nukRtspSim: serving %s and %s\n", qPrintable(server.url(QStringLiteral("/main"))),
                qPrintable(server.url(QStringLiteral("/goal"))));
    std::fflush(stdout);

    // Signals are hooked only once the server runs; the poll timer then ends app.exec().
    nuktools::QuitOnTerminateSignals(app);
    const int rc = app.exec();
    // Stops the server's loop thread and drops its clients before main returns.
    server.stop();
    return rc;
}
