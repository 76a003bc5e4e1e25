// The plan runner that makes the pictures of docs/ from the running program:
// a plan goes on into a modal dialog and out of it again, waits on what the
// screen shows, and a step it cannot do ends the plan with its line.

#include "nukShotRunner.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

using namespace nukshots;

namespace {

// A window with a field, a label that shows what was confirmed, and a
// button that asks for a name in a modal dialog.
struct TWindow
{
    TWindow()
    {
        Form.setObjectName(QStringLiteral("Form"));
        auto *layout = new QVBoxLayout(&Form);
        Field = new QLineEdit(&Form);
        Field->setObjectName(QStringLiteral("edtName"));
        Shown = new QLabel(QStringLiteral("nothing yet"), &Form);
        Shown->setObjectName(QStringLiteral("lblShown"));
        auto *ask = new QPushButton(QStringLiteral("Ask"), &Form);
        ask->setObjectName(QStringLiteral("btnAsk"));
        layout->addWidget(Field);
        layout->addWidget(Shown);
        layout->addWidget(ask);
        QObject::connect(ask, &QPushButton::clicked, &Form, [this] {
            QDialog dialog(&Form);
            dialog.setObjectName(QStringLiteral("dlgName"));
            auto *rows = new QVBoxLayout(&dialog);
            auto *edit = new QLineEdit(&dialog);
            edit->setObjectName(QStringLiteral("edtDialog"));
            auto *ok = new QPushButton(QStringLiteral("OK"), &dialog);
            ok->setObjectName(QStringLiteral("btnOK"));
            rows->addWidget(edit);
            rows->addWidget(ok);
            QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
            if (dialog.exec() == QDialog::Accepted)
                Shown->setText(QStringLiteral("confirmed ") + edit->text());
        });
        Form.resize(400, 300);
        Form.show();
    }
    QWidget Form;
    QLineEdit *Field = nullptr;
    QLabel *Shown = nullptr;
};

} // namespace

class tst_nukShotRunner : public QObject
{
    Q_OBJECT

    // Runs aPlan on the window; the result of Finished.
    static QList<QVariant> Run(TWindow &aWindow, const QString &aPlan, const QString &aFolder,
                               int aWaitMs = 20000)
    {
        QString error;
        const QList<TStep> steps = ParsePlan(aPlan, &error);
        if (!error.isEmpty())
            return {false, error};
        TShotRunner runner(steps, aFolder, &aWindow.Form);
        runner.SetWaitMs(aWaitMs);
        QSignalSpy finished(&runner, &TShotRunner::Finished);
        runner.Start();
        if (!finished.wait(60000))
            return {false, QStringLiteral("the plan did not end")};
        return finished.at(0);
    }

private Q_SLOTS:
    void parseRefusesWhatItCannotDo_data()
    {
        QTest::addColumn<QString>("plan");
        QTest::addColumn<QString>("error");
        QTest::newRow("a comment and a blank line") << "# pictures\n\ntap btnAsk\n" << QString();
        QTest::newRow("quoted words") << "wait text lblShown \"confirmed Ann\"" << QString();
        QTest::newRow("unknown step") << "tap btnAsk\nfly away"
                                      << "line 2: no such step";
        QTest::newRow("too few words") << "swipe tvList 10"
                                       << "line 1: too few words";
    }
    void parseRefusesWhatItCannotDo()
    {
        QFETCH(QString, plan);
        QFETCH(QString, error);
        QString why;
        const QList<TStep> steps = ParsePlan(plan, &why);
        QCOMPARE(why.isEmpty(), error.isEmpty());
        QVERIFY2(why.startsWith(error), qPrintable(why));
        QCOMPARE(steps.isEmpty(), !error.isEmpty());
        if (plan.contains(u'"'))
            QCOMPARE(steps.at(0).Args.last(), QStringLiteral("confirmed Ann"));
    }

    // A tap opens a modal dialog; the steps after it fill the dialog in and
    // close it, and the plan goes on in the window, up to its picture.
    void goesIntoADialogAndOut()
    {
        TWindow window;
        QVERIFY(QTest::qWaitForWindowExposed(&window.Form));
        QTemporaryDir folder;
        const QList<QVariant> result = Run(window,
                                           QStringLiteral("tap edtName\n"
                                                          "type Pitch\n"
                                                          "tap btnAsk\n"
                                                          "wait visible dlgName/edtDialog\n"
                                                          "tap dlgName/edtDialog\n"
                                                          "type Ann\n"
                                                          "tap btnOK\n"
                                                          "wait hidden dlgName\n"
                                                          "wait text lblShown \"confirmed Ann\"\n"
                                                          "grab sub/window.png\n"),
                                           folder.path());
        QVERIFY2(result.at(0).toBool(), qPrintable(result.at(1).toString()));
        QCOMPARE(window.Field->text(), QStringLiteral("Pitch"));
        const QImage shot(folder.filePath(QStringLiteral("sub/window.png")));
        QVERIFY(!shot.isNull());
        QVERIFY(shot.width() >= window.Form.width());
    }

    // A step that cannot be done ends the plan at its line, with a picture
    // of the screen as it was; the steps after it do not run.
    void aFailedStepEndsThePlan_data()
    {
        QTest::addColumn<QString>("plan");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no such target") << "tap btnNowhere\ntype x"
                                        << "line 1: tap btnNowhere";
        QTest::newRow("a wait not met") << "type x\nwait text lblShown never"
                                        << "line 2: wait text lblShown never";
    }
    void aFailedStepEndsThePlan()
    {
        QFETCH(QString, plan);
        QFETCH(QString, reason);
        TWindow window;
        QVERIFY(QTest::qWaitForWindowExposed(&window.Form));
        window.Field->setFocus();
        QTemporaryDir folder;
        // The wait that is not met gives up soon here.
        const QList<QVariant> result = Run(window, plan, folder.path(), 2000);
        QVERIFY(!result.at(0).toBool());
        QVERIFY2(result.at(1).toString().contains(reason), qPrintable(result.at(1).toString()));
        QCOMPARE(window.Field->text().isEmpty(), plan.startsWith(u"tap"));
        const int line = reason.mid(5, 1).toInt();
        QVERIFY(QFile::exists(folder.filePath(QStringLiteral("failed-line-%1.png").arg(line))));
        QCOMPARE(ExitCode(0), 3);
    }

    // A mark is printed for the script that drives the program; a wait for
    // a file goes on once the script made it.
    void awaitsTheScriptsFile()
    {
        TWindow window;
        QVERIFY(QTest::qWaitForWindowExposed(&window.Form));
        QTemporaryDir folder;
        QTimer::singleShot(500, &window.Form, [&folder] {
            QFile f(folder.filePath(QStringLiteral("server-away")));
            QVERIFY(f.open(QIODevice::WriteOnly));
        });
        const QList<QVariant> result = Run(
            window, QStringLiteral("mark stop-server\nawait server-away\ntap edtName\ntype ok"),
            folder.path());
        QVERIFY2(result.at(0).toBool(), qPrintable(result.at(1).toString()));
        QCOMPARE(window.Field->text(), QStringLiteral("ok"));
    }
};

NUK_TEST_MAIN(tst_nukShotRunner)
#include "tst_nukShotRunner.moc"
