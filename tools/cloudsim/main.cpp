// The cloud pitch-repair stand-in on 127.0.0.1: an identity service that
// signs in one user, and the REST API with a few matches, their damage events
// and heatmaps. For trying the renew dialog without the real service.
#include "nukFakeCloudService.h"
#include "nukToolSignals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>

#include <cmath>
#include <cstdio>

namespace {

// One listed match: id keys its events and heatmaps in main, and daysAgo sets its kick-off date
// back from today.
struct TMatch
{
    const char *id;
    const char *home;
    const char *away;
    int daysAgo;
};

// Order matters: LiveStreams marks only the first entry live, and main gives each entry in turn
// the next five seeds.
const TMatch kMatches[] = {
    {"match-0412", "Velotra FC", "Northside United", 2},
    {"match-0405", "Velotra FC", "Harbour Rovers", 9},
    {"match-0329", "Eastfield Town", "Velotra FC", 16},
};

// Builds the live-streams JSON as text; with these entries the kick-off dates fall 2, 9 and 16
// days before today at a fixed time, and only index 0 reports isLive true.
QByteArray LiveStreams()
{
    QByteArray json = "{\"items\":[";
    for (std::size_t i = 0; i < std::size(kMatches); ++i) {
        const TMatch &m = kMatches[i];
        if (i)
            json += ',';
        json += QStringLiteral("{\"dataSetId\":\"%1\",\"homeTeam\":{\"name\":\"%2\"},"
                               "\"awayTeam\":{\"name\":\"%3\"},\"kickOffDate\":\"%4T15:30:00Z\","
                               "\"isLive\":%5}")
                    .arg(QLatin1String(m.id), QLatin1String(m.home), QLatin1String(m.away),
                         QDate::currentDate().addDays(-m.daysAgo).toString(Qt::ISODate),
                         i == 0 ? QStringLiteral("true") : QStringLiteral("false"))
                    .toUtf8();
    }
    return json + "]}";
}

// Damage where a match wears a pitch: the goalmouths and the centre.
QByteArray Events(int aSeed, int aPart)
{
    static const char *const kinds[] = {"Divot", "Tear", "Sliding", "Goalmouth wear"};
    QByteArray json = "{\"data\":{\"items\":[";
    // Fourteen events per part, one minute apart; eventTypeId and kind cycle together, so id 1 is
    // always Divot.
    for (int i = 0; i < 14; ++i) {
        // Even i lands on the negative side and odd i on the positive, 30 to 49 m out; y runs from
        // -25 to 24. With seed 0, i = 0 gives (-30, -25) and i = 1 gives (37, -14).
        const double x = (i % 2 ? 1 : -1) * (30.0 + ((i * 7 + aSeed) % 20));
        const double y = -25.0 + ((i * 11 + aSeed * 3) % 50);
        if (i)
            json += ',';
        // actualDamage is false for i = 0, 5 and 10; repaired is true for i = 0, 6 and 12.
        json += QStringLiteral("{\"eventId\":%1,\"eventTypeId\":%2,\"eventName\":\"%3\","
                               "\"timestampMs\":%4,\"partId\":%5,\"positionX\":%6,"
                               "\"positionY\":%7,\"actualDamage\":%8,\"repaired\":%9,"
                               "\"handled\":false}")
                    .arg(i + 1)
                    .arg(i % 4 + 1)
                    .arg(QLatin1String(kinds[i % 4]))
                    .arg(60000 * (i + 1))
                    .arg(aPart)
                    .arg(x)
                    .arg(y)
                    .arg(i % 5 ? QStringLiteral("true") : QStringLiteral("false"))
                    .arg(i % 6 == 0 ? QStringLiteral("true") : QStringLiteral("false"))
                    .toUtf8();
    }
    return json + "]}}";
}

// One block a square metre; use is highest in the goalmouths and along the
// middle.
QByteArray Heatmap(int aSeed, int aPart)
{
    // The loops give one block per metre to match the size: x from -52 to 52 is 105 columns, y
    // from -34 to 33 is 68 rows, 7140 blocks.
    QByteArray json
        = QByteArrayLiteral("{\"heatmap\":{\"fieldSizeXM\":105,\"fieldSizeYM\":68,\"partId\":");
    json += QByteArray::number(aPart) + ",\"blocks\":[";
    bool first = true;
    for (int x = -52; x <= 52; ++x) {
        for (int y = -34; y <= 33; ++y) {
            // goal peaks at 1 where |x| is 47 and y is 0, middle adds up to 0.4 along y = 0, and
            // wave adds 0 to 0.2, shifted by the seed; at (0, 0) with seed 0 the sum is 0 + 0.4 +
            // 0.1 = 0.5.
            const double goal
                = std::exp(-((std::abs(x) - 47.0) * (std::abs(x) - 47.0) + y * y) / 60.0);
            const double middle = std::exp(-(y * y) / 300.0) * 0.4;
            const double wave = 0.1 * (1 + std::sin((x + aSeed) * 0.3) * std::cos(y * 0.25));
            // Little used ground reads as unused, so the pitch shows through.
            double intensity = goal + middle + wave;
            // At (0, 30) with seed 0 the sum is about 0 + 0.02 + 0.1 = 0.12, which becomes 0.
            if (intensity < 0.25)
                intensity = 0;
            if (!first)
                json += ',';
            first = false;
            json += "{\"x\":" + QByteArray::number(x) + ",\"y\":" + QByteArray::number(y)
                    + ",\"intensity\":" + QByteArray::number(intensity, 'f', 4) + "}";
        }
    }
    return json + "]}}";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("nukCloudSim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Cloud pitch-repair stand-in on 127.0.0.1 for the tablet client's renew dialog."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to listen on (default 12346)."),
                                        QStringLiteral("N"), QStringLiteral("12346"));
    const QCommandLineOption userOption(QStringLiteral("user"), QStringLiteral("User name."),
                                        QStringLiteral("NAME"), QStringLiteral("coach"));
    const QCommandLineOption passwordOption(QStringLiteral("password"),
                                            QStringLiteral("The user's password."),
                                            QStringLiteral("TEXT"), QStringLiteral("coach"));
    const QCommandLineOption clientOption(QStringLiteral("client-id"),
                                          QStringLiteral("OAuth2 client id."), QStringLiteral("ID"),
                                          QStringLiteral("VelotraTablet"));
    const QCommandLineOption secretOption(QStringLiteral("client-secret"),
                                          QStringLiteral("OAuth2 client secret."),
                                          QStringLiteral("TEXT"), QStringLiteral("local-only"));
    parser.addOptions({portOption, userOption, passwordOption, clientOption, secretOption});
    parser.process(app);

    // Text that is not a number leaves ok false; bad arguments exit with code 2, a failed listen
    // with code 1.
    bool ok = false;
    const int port = parser.value(portOption).toInt(&ok);
    if (!ok || port < 1 || port > 65535) {
        std::fprintf(stderr, "nukCloudSim: the port must be a number from 1 to 65535\n");
        return 2;
    }
    TnukFakeCloudService cloud(port);
    if (!cloud.isRunning()) {
        std::fprintf(stderr, "nukCloudSim: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    cloud.setClient(parser.value(clientOption), parser.value(secretOption));
    cloud.addUser(parser.value(userOption), parser.value(passwordOption));
    // Tokens last an hour, as a real identity service's would.
    cloud.setAccessTokenLifetime(3600);
    cloud.setLiveStreamsBody(LiveStreams());
    // Match k gets seeds 5k to 5k+4 for parts 0 to 4, so the matches use 0..4, 5..9 and 10..14 and
    // no two part bodies share a seed.
    int seed = 0;
    for (const TMatch &m : kMatches) {
        for (int part = 0; part <= 4; ++part) {
            cloud.setEventsBody(QString::fromLatin1(m.id), part, Events(seed + part, part));
            cloud.setHeatmapBody(QString::fromLatin1(m.id), part, Heatmap(seed + part, part));
        }
        seed += 5;
    }

    // Hooked after setup; SIGINT or SIGTERM then ends app.exec() at the next 100 ms poll.
    nuktools::QuitOnTerminateSignals(app);
    std::printf("nukCloudSim: listening on %s (identity/, performance/, pitchrepair/)\n",
                qPrintable(cloud.baseURL()));
    // Flushed at once because stdout to a pipe is fully buffered, and a process waiting for this
    // line would not see it yet.
    std::fflush(stdout);
    return app.exec();
}
