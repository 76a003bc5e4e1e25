#include "nukModules.h"

#include <QMutex>
#include <QTest>

#include <thread>

namespace {

// Only Log matters here; the rest belongs to the main window.
class TFakeManager : public QObject, public InukModuleManager
{
    Q_OBJECT
    Q_INTERFACES(InukModuleManager)

public:
    QStringList lines;
    QMutex lock;

    void RegisterModule(InukModule *) override {}
    void UnregisterModule(InukModule *) override {}
    QObject *GetManagerForm() override { return this; }
    int ModuleCount() override { return 0; }
    InukModule *GetModule(int) override { return nullptr; }
    int ReturnZeroA() override { return 0; }
    double ScaleFactor() override { return 0; }
    int DPI() override { return 0; }
    void ModuleEntered(InukModule *, QObject *) override {}
    void DoNothing() override {}
    int ReturnZeroB() override { return 0; }
    void ShowPreviousModule() override {}
    void ReloadServerList() override {}
    void ShowModule(quint8) override {}
    int SelectedTPCount() override { return 0; }
    void AddSelectedTP(int) override {}
    int SelectedTP(int) override { return 0; }
    void ClearSelectedTP() override {}
    bool IsSelectedTP(int) override { return false; }
    void SetFocusedTransponder(int) override {}
    int FocusedTransponder() override { return 0; }
    void Log(int aLevel, const QString &aText) override
    {
        QMutexLocker l(&lock);
        lines.append(QString::number(aLevel) + QStringLiteral(" - ") + aText);
    }
    void ShowOnScreenKeyboard(bool) override {}
    int KeyboardFreeCenterY() override { return 0; }
};

} // namespace

class TestModules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void logWithoutManagerIsHarmless();
    void logReachesTheManagerFromAnyThread();
    void interfaceFoundThroughQObject();
};

void TestModules::logWithoutManagerIsHarmless()
{
    QCOMPARE(ModuleManager.load(), nullptr);
    ModuleManagerLog(1, QStringLiteral("before the main window"));
}

void TestModules::logReachesTheManagerFromAnyThread()
{
    TFakeManager manager;
    ModuleManager = &manager;
    ModuleManagerLog(1, QStringLiteral("Initiate"));
    std::thread worker([] { ModuleManagerLog(3, QStringLiteral("ProcessGetPositions")); });
    worker.join();
    ModuleManager = nullptr;
    ModuleManagerLog(2, QStringLiteral("after close"));
    QCOMPARE(manager.lines, QStringList({"1 - Initiate", "3 - ProcessGetPositions"}));
}

void TestModules::interfaceFoundThroughQObject()
{
    TFakeManager manager;
    QObject *asObject = &manager;
    QCOMPARE(qobject_cast<InukModuleManager *>(asObject), &manager);
    QCOMPARE(qobject_cast<InukModule *>(asObject), nullptr);
}

QTEST_GUILESS_MAIN(TestModules)
#include "tst_nukModules.moc"
