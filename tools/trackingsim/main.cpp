// The tracking simulator: a small lively installation on 127.0.0.1, to try the
// tablet client without one and for end-to-end tests.
#include "nukSimInstallation.h"
#include "nukSimTrackingServer.h"
#include "nukToolSignals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <optional>

namespace {

// Length of the recording a default start makes, in minutes; startSession ticks through every
// second of it before the server listens.
constexpr int kSessionMinutes = 60;
// Above this many athletes a start without --recorded-minutes records nothing, so a large crowd
// does not pay for an hour of simulated ticks.
constexpr int kSessionAthletes = 200;

// One readable line per request: control characters shown as blanks, long
// bodies (saved heatmaps) cut short.
QByteArray oneLine(const QByteArray &body)
{
    // Only the first 300 bytes are kept, and only bytes below 0x20 turn into blanks, so "a\r\nb"
    // prints as "a  b" and bytes from 0x80 up pass through unchanged.
    QByteArray out = body.left(300);
    for (char &c : out)
        if (static_cast<unsigned char>(c) < 0x20)
            c = ' ';
    // Compares the original size, so a body of exactly 300 bytes gets no ellipsis, while a
    // 1000-byte one prints 300 bytes and "...".
    if (body.size() > 300)
        out += "...";
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    // Must exist before the parser processes arguments and before any timer or server object is
    // used.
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
                                         QStringLiteral("Print nothing but errors."));
    const QCommandLineOption bareOption(
        QStringLiteral("bare"),
        QStringLiteral("Start a fresh installation: no recording and no exercises, unless "
                       "--recorded-minutes or --exercises ask for them."));
    const QCommandLineOption exercisesOption(
        QStringLiteral("exercises"),
        QStringLiteral("Serve recorded exercises with their parts (the default without --bare); "
                       "inside the recording when there is one, else of a finished one."));
    const QCommandLineOption cameraPortOption(
        QStringLiteral("camera-port"),
        QStringLiteral("Port of the camera simulator (nukRtspSim) the cameras' streams point at "
                       "(default 8554)."),
        QStringLiteral("N"), QStringLiteral("8554"));
    const QCommandLineOption recordedOption(
        QStringLiteral("recorded-minutes"),
        QStringLiteral("Start with a recording that has run for N minutes already (default %1 "
                       "up to %2 athletes, else 0; 0: no recording).")
            .arg(kSessionMinutes)
            .arg(kSessionAthletes),
        QStringLiteral("N"));
    const QCommandLineOption athletesOption(
        QStringLiteral("athletes"),
        QStringLiteral("Number of athletes live on the pitch (default %1).")
            .arg(nuksim::TSimInstallation::DefaultAthletes),
        QStringLiteral("N"), QString::number(nuksim::TSimInstallation::DefaultAthletes));
    const QCommandLineOption delayOption(
        QStringLiteral("reply-delay"),
        QStringLiteral("Answer every request only after N milliseconds (a slow server)."),
        QStringLiteral("MS"), QStringLiteral("0"));
    const QCommandLineOption garbageOption(
        QStringLiteral("garbage"),
        QStringLiteral("Answer every request with a body that is no JSON."));
    const QCommandLineOption timeScaleOption(
        QStringLiteral("time-scale"),
        QStringLiteral("Simulated seconds per second of wall time, for soak runs (default 1)."),
        QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption replyOption(
        QStringLiteral("reply"),
        QStringLiteral("Answer COMMAND with the JSON value held in FILE instead of the simulated "
                       "one (a crafted reply); may be given more than once."),
        QStringLiteral("COMMAND=FILE"));
    const QCommandLineOption dropOption(
        QStringLiteral("drop"),
        QStringLiteral("Take COMMAND in and close the connection without a byte of answer, "
                       "applying nothing (entries the server never took); may be given more "
                       "than once."),
        QStringLiteral("COMMAND"));
    parser.addOption(replyOption);
    parser.addOption(dropOption);
    parser.addOption(portOption);
    parser.addOption(athletesOption);
    parser.addOption(delayOption);
    parser.addOption(garbageOption);
    parser.addOption(timeScaleOption);
    parser.addOption(recordedOption);
    parser.addOption(quietOption);
    parser.addOption(bareOption);
    parser.addOption(cameraPortOption);
    parser.addOption(exercisesOption);
    // Handles --help and unknown options itself by printing and exiting, so the code below only
    // sees parsed options.
    parser.process(app);

    // A whole number from lo to hi, or nothing (the message says which).
    const auto number = [&parser](const QCommandLineOption &option, int lo, int hi,
                                  const char *what) -> std::optional<int> {
        // toInt fails on empty or non-numeric text; both that and an out-of-range value such as a
        // port of 70000 end in the same range message.
        bool ok = false;
        const int value = parser.value(option).toInt(&ok);
        if (ok && value >= lo && value <= hi)
            return value;
        std::fprintf(stderr, "nukTrackingSim: %s must be a number from %d to %d\n", what, lo, hi);
        return std::nullopt;
    };
    // All five values are parsed before the check below, so every bad option is reported in one
    // run, not just the first.
    const std::optional<int> port = number(portOption, 1, 65535, "the port");
    const std::optional<int> cameraPort = number(cameraPortOption, 1, 65535, "the camera port");
    const std::optional<int> athletes = number(athletesOption, 1, 100000, "the athletes");
    const std::optional<int> delayMs = number(delayOption, 0, 600000, "the reply delay (ms)");
    const std::optional<int> timeScale = number(timeScaleOption, 1, 1000, "the time scale");
    // Exit code 2 marks bad arguments; 1 is kept for a failure to listen.
    if (!port || !cameraPort || !athletes || !delayMs || !timeScale)
        return 2;
    // Without options a training is under way: an hour recorded, exercises
    // done and one running. A recorded hour of a crowd would take long to
    // make and much memory to hold, so large runs ask for it themselves.
    const bool bare = parser.isSet(bareOption);
    const bool exercises = parser.isSet(exercisesOption) || !bare;
    // With 200 athletes and no --bare this gives 60 minutes; with 201 athletes, or with --bare, it
    // gives 0.
    std::optional<int> minutes = bare || *athletes > kSessionAthletes ? 0 : kSessionMinutes;
    if (parser.isSet(recordedOption))
        minutes = number(recordedOption, 0, 24 * 60, "the recorded minutes");
    if (!minutes)
        return 2;

    nuksim::TSimTrackingServer server;
    // The fixed seed 7 gives the same athletes, vests and traits at every start.
    nuksim::TSimInstallation installation(server, 7, *athletes);
    if (*delayMs > 0)
        server.setFailure(QStringLiteral("*"), nuksim::TSimFailure::Delay, *delayMs);
    if (parser.isSet(garbageOption))
        server.setFailure(QStringLiteral("*"), nuksim::TSimFailure::Malformed);
    for (const QString &command : parser.values(dropOption))
        server.setFailure(command, nuksim::TSimFailure::Drop);
    for (const QString &given : parser.values(replyOption)) {
        // indexOf gives -1 without '=', and 0 for an empty COMMAND such as "=x.json"; both are
        // rejected below. "status=a.json" yields command "status" and file "a.json".
        const qsizetype equals = given.indexOf(u'=');
        QFile file(equals > 0 ? given.mid(equals + 1) : QString());
        if (equals <= 0 || !file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr,
                         "nukTrackingSim: --reply wants COMMAND=FILE of a readable file: %s\n",
                         qPrintable(given));
            return 2;
        }
        // The file's bytes go in as read; nothing here checks that they are JSON.
        server.setReplyValue(given.left(equals), file.readAll());
    }
    server.withState([camera = *cameraPort](nuksim::TSimState &s) {
        for (auto &c : s.cameras)
            c.rtspStream.replace(QStringLiteral(":8554/"), QStringLiteral(":%1/").arg(camera));
    });
    if (!parser.isSet(quietOption))
        server.setRequestObserver([](const nuksim::TSimRequest &r, const QByteArray &reply) {
            // Example line: "12:00:01.250 ? {} -> 42 bytes", where "?" stands for a request whose
            // command could not be read.
            const QByteArray line
                = QDateTime::fromMSecsSinceEpoch(r.arrivalMs).toString(u"HH:mm:ss.zzz").toUtf8()
                  + ' ' + (r.command.isEmpty() ? QByteArray("?") : r.command.toUtf8()) + ' '
                  + oneLine(r.body) + " -> " + QByteArray::number(reply.size()) + " bytes\n";
            std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
            // Flushed per line so that a test reading a pipe sees each request as it happens.
            std::fflush(stdout);
        });
    // Made before the server listens, so no client sees half a session.
    installation.startSession(*minutes, exercises);
    // Loopback only: the simulator is no server for a network.
    if (!server.start(QStringLiteral("127.0.0.1"), *port)) {
        std::fprintf(stderr, "nukTrackingSim: cannot listen on 127.0.0.1:%d\n", *port);
        return 1;
    }
    if (!parser.isSet(quietOption)) {
        std::printf("nukTrackingSim: listening on %s\n", qPrintable(server.url()));
        std::fflush(stdout);
    }

    nuktools::QuitOnTerminateSignals(app);

    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &app, [&installation] { installation.tick(); });
    // A precise timer keeps short intervals close to their length at high time scales.
    timer.setTimerType(Qt::PreciseTimer);
    // Integer division: a time scale of 3 gives 333 ms, slightly faster than exact, and 1000 gives
    // 1 ms; each timeout advances the simulation by one second.
    timer.start(1000 / *timeScale);
    const int rc = app.exec();
    // Stops the server once the event loop returns.
    server.stop();
    return rc;
}
