// The tracking simulator: a small lively installation on 127.0.0.1, to try the
// tablet client without one and for end-to-end tests.
#include "nukSimInstallation.h"
#include "nukSimTrackingServer.h"
#include "nukToolSignals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>

#include <cstdio>

namespace {

// One readable line per request: control characters shown as blanks, long
// bodies (saved heatmaps) cut short.
QByteArray oneLine(const QByteArray &body)
{
    QByteArray out = body.left(300);
    for (char &c : out)
        if (static_cast<unsigned char>(c) < 0x20)
            c = ' ';
    if (body.size() > 300)
        out += "...";
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("nukTrackingSim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Simulated tracking installation on 127.0.0.1 for the tablet client."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to listen on (default 12345)."),
                                        QStringLiteral("N"), QStringLiteral("12345"));
    const QCommandLineOption quietOption(QStringLiteral("quiet"),
                                         QStringLiteral("Do not log the requests."));
    const QCommandLineOption exercisesOption(
        QStringLiteral("exercises"),
        QStringLiteral("Serve a finished recording with several exercises and parts."));
    const QCommandLineOption cameraPortOption(
        QStringLiteral("camera-port"),
        QStringLiteral("Port of the camera simulator (nukRtspSim) the cameras' streams point at "
                       "(default 8554)."),
        QStringLiteral("N"), QStringLiteral("8554"));
    const QCommandLineOption recordedOption(
        QStringLiteral("recorded-minutes"),
        QStringLiteral("Start with a recording that has run for N minutes already."),
        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption athletesOption(QStringLiteral("athletes"),
                                            QStringLiteral("Athletes on the pitch (default 12)."),
                                            QStringLiteral("N"), QStringLiteral("12"));
    const QCommandLineOption timeScaleOption(
        QStringLiteral("time-scale"),
        QStringLiteral("Simulated seconds per second of wall time, for soak runs (default 1)."),
        QStringLiteral("N"), QStringLiteral("1"));
    parser.addOption(athletesOption);
    parser.addOption(timeScaleOption);
    parser.addOption(portOption);
    parser.addOption(recordedOption);
    parser.addOption(quietOption);
    parser.addOption(cameraPortOption);
    parser.addOption(exercisesOption);
    parser.process(app);

    bool ok = false;
    const int port = parser.value(portOption).toInt(&ok);
    if (!ok || port < 1 || port > 65535) {
        std::fprintf(stderr, "nukTrackingSim: the port must be a number from 1 to 65535\n");
        return 2;
    }

    const int cameraPort = parser.value(cameraPortOption).toInt(&ok);
    if (!ok || cameraPort < 1 || cameraPort > 65535) {
        std::fprintf(stderr, "nukTrackingSim: the camera port must be a number from 1 to 65535\n");
        return 2;
    }

    const int athletes = parser.value(athletesOption).toInt(&ok);
    if (!ok || athletes < 0 || athletes > 1000) {
        std::fprintf(stderr, "nukTrackingSim: the athletes must be a number from 0 to 1000\n");
        return 2;
    }
    const int timeScale = parser.value(timeScaleOption).toInt(&ok);
    if (!ok || timeScale < 1 || timeScale > 1000) {
        std::fprintf(stderr, "nukTrackingSim: the time scale must be a number from 1 to 1000\n");
        return 2;
    }

    nuksim::TSimTrackingServer server;
    nuksim::TSimInstallation installation(server, 7, athletes);
    server.withState([cameraPort](nuksim::TSimState &s) {
        for (auto &c : s.cameras)
            c.rtspStream.replace(QStringLiteral(":8554/"), QStringLiteral(":%1/").arg(cameraPort));
    });
    if (parser.isSet(exercisesOption))
        server.withState(
            [](nuksim::TSimState &s) { nuksim::TSimInstallation::addRecordedExercises(s); });
    if (!parser.isSet(quietOption))
        server.setRequestObserver([](const nuksim::TSimRequest &r, const QByteArray &reply) {
            const QByteArray line
                = QDateTime::fromMSecsSinceEpoch(r.arrivalMs).toString(u"HH:mm:ss.zzz").toUtf8()
                  + ' ' + (r.command.isEmpty() ? QByteArray("?") : r.command.toUtf8()) + ' '
                  + oneLine(r.body) + " -> " + QByteArray::number(reply.size()) + " bytes\n";
            std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
            std::fflush(stdout);
        });
    // Loopback only: the simulator is no server for a network.
    if (!server.start(QStringLiteral("127.0.0.1"), port)) {
        std::fprintf(stderr, "nukTrackingSim: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    if (const int minutes = parser.value(recordedOption).toInt(); minutes > 0)
        installation.prerecord(std::min(minutes, 24 * 60));
    std::printf("nukTrackingSim: listening on %s\n", qPrintable(server.url()));
    std::fflush(stdout);

    nuktools::QuitOnTerminateSignals(app);

    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &app, [&installation] { installation.tick(); });
    timer.setTimerType(Qt::PreciseTimer);
    timer.start(1000 / timeScale);
    const int rc = app.exec();
    server.stop();
    return rc;
}
