#include "nukFakeModuleManager.h"
#include "nukModules.h"

#include <QTest>

#include <thread>

namespace {

// Only Log matters here; the rest belongs to the main window.
class TFakeManager : public QObject, public TnukFakeModuleManager
{
    Q_OBJECT
    Q_INTERFACES(InukModuleManager)

public:
    QObject *GetManagerForm() override { return this; }
};

} // namespace

class TestModules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void logReachesTheManagerFromAnyThread();
    void interfaceFoundThroughQObject();
};

void TestModules::logReachesTheManagerFromAnyThread()
{
    TFakeManager manager;
    ModuleManager = &manager;
    ModuleManagerLog(1, QStringLiteral("Initiate"));
    std::thread worker([] { ModuleManagerLog(3, QStringLiteral("ProcessGetPositions")); });
    worker.join();
    // Once the main window is gone, lines go nowhere: neither to it nor kept.
    ModuleManager = nullptr;
    ModuleManagerLog(2, QStringLiteral("after close"));
    QCOMPARE(manager.Lines(), QStringList({"1 - Initiate", "3 - ProcessGetPositions"}));
}

void TestModules::interfaceFoundThroughQObject()
{
    TFakeManager manager;
    QObject *asObject = &manager;
    QCOMPARE(qobject_cast<InukModuleManager *>(asObject), &manager);
    QCOMPARE(qobject_cast<InukModule *>(asObject), nullptr);
}

NUK_TEST_GUILESS_MAIN(TestModules)
#include "tst_nukModules.moc"
