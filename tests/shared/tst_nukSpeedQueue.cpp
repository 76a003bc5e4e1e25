// Pan-tilt-zoom speeds through the data manager: each camera's speeds reach
// the server in the order they were asked for, one at a time, with only the
// newest of those asked for meanwhile; cameras do not wait for each other, and
// a failed post does not hold the next one back.

#include "nukFakeModuleManager.h"
#include "nukFakeServerSelection.h"
#include "nukFakeTrackingServer.h"
#include "nukFastTimings.h"
#include "nukWebInterfaceClient.h"

#include <QRegularExpression>
#include <QtTest>

#include <memory>

namespace {

const int kWait = 15000; // generous: the machine may be loaded

// "<camera> <pan>" of every SetPTZSpeed the server received, in order.
QStringList Received(const TnukFakeTrackingServer &aServer, const QString &aCamera = QString())
{
    static const QRegularExpression speed(
        QStringLiteral("\"Camera\": \"([^\"]*)\", \"PanSpeed\":\"(-?\\d+)\""));
    QStringList out;
    for (const QByteArray &body : aServer.bodies(QStringLiteral("SetPTZSpeed"))) {
        const QRegularExpressionMatch m = speed.match(QString::fromUtf8(body));
        if (m.hasMatch() && (aCamera.isEmpty() || m.captured(1) == aCamera))
            out << m.captured(1) + u' ' + m.captured(2);
    }
    return out;
}

} // namespace

class tst_nukSpeedQueue : public QObject
{
    Q_OBJECT

private:
    TnukFakeModuleManager FManager;
    std::unique_ptr<TnukFakeTrackingServer> FServer;

private Q_SLOTS:
    void initTestCase()
    {
        ModuleManager.store(&FManager);
        FServer = std::make_unique<TnukFakeTrackingServer>();
        QVERIFY(FServer->isRunning());
        FServer->loadSample();
        FServer->withState([](nuksim::TSimState &s) {
            s.cameras.push_back(s.cameras.front());
            s.cameras.back().id = 2;
            s.cameras.back().name = QStringLiteral("Cam2");
        });
        SelectOnlyLoopbackServer(FServer->port());
        DataManager = std::make_unique<TnukWebInterfaceClient>(FastTimings(50, 50));
    }
    void cleanupTestCase()
    {
        DataManager.reset();
        FServer.reset();
        ModuleManager.store(nullptr);
    }
    void init()
    {
        FServer->clearFailures();
        FServer->clearRequests();
    }

    void eachCameraInOrderOnlyTheNewestWaits()
    {
        // Slow answers: everything asked for while the first is under way waits.
        FServer->setFailure(QStringLiteral("SetPTZSpeed"), nuksim::TSimFailure::Delay, 400);
        for (int pan : {10, 20, 30, 0})
            DataManager->DoSetPanTiltZoomSpeed(QStringLiteral("Cam1"), pan, 0, 0);
        for (int pan : {-10, -20})
            DataManager->DoSetPanTiltZoomSpeed(QStringLiteral("Cam2"), pan, 0, 0);
        QTRY_COMPARE_WITH_TIMEOUT(Received(*FServer).size(), 4, kWait);
        // The other camera did not wait for the first one's answer.
        QStringList first = Received(*FServer).mid(0, 2);
        first.sort();
        QCOMPARE(first, (QStringList{QStringLiteral("Cam1 10"), QStringLiteral("Cam2 -10")}));
        QTest::qWait(1000); // nothing further comes
        QCOMPARE(Received(*FServer, QStringLiteral("Cam1")),
                 (QStringList{QStringLiteral("Cam1 10"), QStringLiteral("Cam1 0")}));
        QCOMPARE(Received(*FServer, QStringLiteral("Cam2")),
                 (QStringList{QStringLiteral("Cam2 -10"), QStringLiteral("Cam2 -20")}));
    }

    void aFailedPostLetsTheNextGo()
    {
        FServer->setFailure(QStringLiteral("SetPTZSpeed"), nuksim::TSimFailure::CloseConnection, 0,
                            1);
        DataManager->DoSetPanTiltZoomSpeed(QStringLiteral("Cam1"), 50, 0, 0);
        DataManager->DoSetPanTiltZoomSpeed(QStringLiteral("Cam1"), 0, 0, 0);
        QTRY_COMPARE_WITH_TIMEOUT(
            Received(*FServer), (QStringList{QStringLiteral("Cam1 50"), QStringLiteral("Cam1 0")}),
            kWait);
        // And the queue is free again afterwards.
        QTest::qWait(200);
        DataManager->DoSetPanTiltZoomSpeed(QStringLiteral("Cam1"), 70, 0, 0);
        QTRY_COMPARE_WITH_TIMEOUT(Received(*FServer).size(), 3, kWait);
        QCOMPARE(Received(*FServer).last(), QStringLiteral("Cam1 70"));
    }
};

NUK_TEST_GUILESS_MAIN(tst_nukSpeedQueue)
#include "tst_nukSpeedQueue.moc"
