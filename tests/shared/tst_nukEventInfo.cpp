/*
 * Unit tests, run through Qt Test, for the event list and the smaller lists declared beside it in
 * the same header. Events are built through the addEvent helper and then checked for ordering,
 * lookup and moving by GUID; the other lists are checked for find-or-add, range checks and what
 * Clear and a data set GUID change reset. Each slot makes its own objects, so no state passes from
 * one test to the next. The speed and heartbeat samples are checked for when their setters raise
 * the Modified flag.
 */
#include "nukEventInfo.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <stdexcept>

class TestEventInfo : public QObject
{
    Q_OBJECT

private:
    // Appends an event through DataAdd and fills begin, end and GUID on the returned pointer.
    // Event type and symbol keep their defaults; end defaults to 0 and GUID to an empty string.
    static void addEvent(TnukEventInfo &info, int begin, const QString &guid = QString(),
                         int end = 0)
    {
        TnukEventData *e = info.DataAdd();
        e->SetBeginTimeMS(begin);
        e->SetEndTimeMS(end);
        e->SetGUID(guid);
    }

private Q_SLOTS:
    // Each row pairs a text with the type it must parse to. The evtNone rows must not match, which
    // shows that matching is exact in case and does no trimming.
    void eventTypeTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("type");
        QTest::newRow("Marker") << "Marker" << int(evtMarker);
        QTest::newRow("GameBegin") << "GameBegin" << int(evtStartGame);
        QTest::newRow("ExerciseBegin") << "ExerciseBegin" << int(evtStartExercise);
        QTest::newRow("GameEnd") << "GameEnd" << int(evtEndGame);
        QTest::newRow("ExerciseEnd") << "ExerciseEnd" << int(evtEndExercise);
        QTest::newRow("case differs") << "marker" << int(evtNone);
        QTest::newRow("blank after") << "Marker " << int(evtNone);
        QTest::newRow("Unknown") << "Unknown" << int(evtNone);
        QTest::newRow("empty") << "" << int(evtNone);
    }
    void eventTypeTexts()
    {
        QFETCH(QString, text);
        QFETCH(int, type);
        // Parsing is checked for every row, but converting back to text only for real types.
        // Several texts give evtNone, so none of them can be its reverse.
        QCOMPARE(int(EventTypeFromText(text)), type);
        if (type != evtNone)
            QCOMPARE(EventTypeToText(TnukEventTypes(type)), text);
    }

    // A freshly added event has evtNone, symbol 0, begin 0 and no GUID. DataAdd counts it at once
    // and does not set the list's Loading flag.
    void newEventIsEmpty()
    {
        TnukEventInfo info;
        TnukEventData *e = info.DataAdd();
        QCOMPARE(int(e->EventType()), int(evtNone));
        QCOMPARE(e->Symbol(), 0);
        QCOMPARE(e->BeginTimeMS(), 0);
        QVERIFY(e->GUID().isEmpty());
        QCOMPARE(info.DataCount(), 1);
        QVERIFY(!info.Loading());
    }

    void sortAndLookUp()
    {
        TnukEventInfo info;
        // Sorting an empty list must do nothing and must not fail.
        info.SortOnTime();
        QCOMPARE(info.DataCount(), 0);

        addEvent(info, 500);
        addEvent(info, 100);
        addEvent(info, 300, QStringLiteral("{A}"));
        // The int extremes must still sort to the two ends. A comparison that subtracted begin
        // times would wrap here; for example, min minus 100 overflows.
        addEvent(info, std::numeric_limits<int>::min());
        addEvent(info, std::numeric_limits<int>::max());
        info.SortOnTime();
        const QList<int> expected{std::numeric_limits<int>::min(), 100, 300, 500,
                                  std::numeric_limits<int>::max()};
        QList<int> order;
        for (int i = 0; i < info.DataCount(); ++i)
            order << info.GetData(i)->BeginTimeMS();
        QCOMPARE(order, expected);

        // Lookup is by exact begin time: 300 finds the event with GUID {A}, while 301 matches
        // nothing and gives null.
        QVERIFY(info.EventOnTimestamp(300));
        QCOMPARE(info.EventOnTimestamp(300)->GUID(), QStringLiteral("{A}"));
        QVERIFY(!info.EventOnTimestamp(301));
    }

    void changeEventTimestampMovesFirstMatchOnly()
    {
        TnukEventInfo info;
        // Two of the three events share GUID {A}, at positions 1 and 2, each with its own end
        // time.
        addEvent(info, 100, QStringLiteral("{B}"), 150);
        addEvent(info, 300, QStringLiteral("{A}"), 900);
        addEvent(info, 400, QStringLiteral("{A}"), 950);
        info.ChangeEventTimestamp(QStringLiteral("{A}"), 350);
        // Only the first match moves from 300 to 350, and its end of 900 is kept. The second {A}
        // still begins at 400.
        QCOMPARE(info.GetData(1)->BeginTimeMS(), 350);
        QCOMPARE(info.GetData(1)->EndTimeMS(), 900);
        QCOMPARE(info.GetData(2)->BeginTimeMS(), 400);
        // GUIDs compare exactly.
        info.ChangeEventTimestamp(QStringLiteral("{b}"), 1);
        // Neither {b} nor {C} is held, so neither call changes anything, and event 0 keeps its
        // begin of 100.
        info.ChangeEventTimestamp(QStringLiteral("{C}"), 1);
        QCOMPARE(info.GetData(0)->BeginTimeMS(), 100);
        // The order is not restored by itself.
        info.ChangeEventTimestamp(QStringLiteral("{B}"), 1000);
        // Begin 1000 stays at position 0, ahead of the events at 350 and 400.
        QCOMPARE(info.GetData(0)->BeginTimeMS(), 1000);
    }

    // Every list with a positional getter must answer index -1, or one past its end, with
    // std::out_of_range. Each list first gets one item, so index 0 is valid and non-null.
    void positionalGettersThrowOutside()
    {
        TnukEventInfo events;
        TnukSpeedAndHeartbeatInfo samples;
        TnukExerciseNames names;
        TnukPreparedExerciseInfo plan;
        TnukPreparationInfo preparations;
        events.DataAdd();
        // This DataAdd takes a time stamp, a speed and a heartbeat, as samplesDataClearKeepsWindow
        // shows.
        samples.DataAdd(1, 2, 3);
        names.Add(1, QString(), QString());
        plan.Add(1);
        preparations.Add(1);
        QVERIFY(events.GetData(0));
        QVERIFY(samples.GetData(0));
        QVERIFY(names.GetExerciseName(0));
        QVERIFY(plan.GetItem(0));
        QVERIFY(preparations.GetData(0));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, events.GetData(1));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, events.GetData(-1));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, samples.GetData(1));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, names.GetExerciseName(1));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, plan.GetItem(-1));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, preparations.GetData(1));
    }

    void samplesMarkingSetters()
    {
        TnukSpeedAndHeartbeatInfo s;
        QVERIFY(!s.Modified());
        QVERIFY(!s.Loading());

        // Equal values change nothing, each different one marks.
        s.SetTransponderID(0);
        s.SetBeginTimeMS(0);
        s.SetEndTimeMS(0);
        s.SetMaxHeartbeat(0);
        s.SetMaxSpeed(0.0);
        // Modified stays false, which shows that each of these five fields starts at 0.
        QVERIFY(!s.Modified());

        // marks clears the flag, runs one setter and reports whether that setter raised the flag
        // again, so each check sees only its own call.
        const auto marks = [&s](auto set) {
            s.SetModified(false);
            set();
            return s.Modified();
        };
        QVERIFY(marks([&] { s.SetTransponderID(12); }));
        QVERIFY(!marks([&] { s.SetTransponderID(12); }));
        QVERIFY(marks([&] { s.SetBeginTimeMS(1000); }));
        QVERIFY(!marks([&] { s.SetBeginTimeMS(1000); }));
        QVERIFY(marks([&] { s.SetEndTimeMS(5000); }));
        QVERIFY(!marks([&] { s.SetEndTimeMS(5000); }));
        QVERIFY(marks([&] { s.SetMaxHeartbeat(181); }));
        QVERIFY(!marks([&] { s.SetMaxHeartbeat(181); }));
        QVERIFY(marks([&] { s.SetMaxSpeed(8.25); }));
        QVERIFY(!marks([&] { s.SetMaxSpeed(8.25); }));
        // NaN never equals itself, so setting NaN over NaN still counts as a change. Both calls
        // mark, and the value held is NaN.
        QVERIFY(marks([&] { s.SetMaxSpeed(std::nan("")); }));
        QVERIFY(marks([&] { s.SetMaxSpeed(std::nan("")); }));
        QVERIFY(std::isnan(s.MaxSpeed()));
    }

    // DataClear drops only the samples. Transponder, window and maximum speed stay, and the clear
    // itself marks the object modified.
    void samplesDataClearKeepsWindow()
    {
        TnukSpeedAndHeartbeatInfo s;
        s.SetTransponderID(7);
        s.SetBeginTimeMS(100);
        s.SetEndTimeMS(200);
        s.SetMaxSpeed(4.5);
        // DataAdd returns the new sample, filled from its three arguments in order: time stamp
        // 150, speed 3.25 and heartbeat 140.5.
        TnukSpeedAndHeartbeatData *d = s.DataAdd(150, 3.25, 140.5);
        QCOMPARE(d->TimeStampInMS(), 150);
        QCOMPARE(d->Speed(), 3.25);
        QCOMPARE(d->Heartbeat(), 140.5);
        s.DataAdd(160, 3.5, 141);
        QCOMPARE(s.DataCount(), 2);
        // Samples stay in the order they were added.
        QCOMPARE(s.GetData(1)->TimeStampInMS(), 160);

        s.DataClear();
        QCOMPARE(s.DataCount(), 0);
        QVERIFY(s.Modified());
        QCOMPARE(s.TransponderID(), 7);
        QCOMPARE(s.BeginTimeMS(), 100);
        QCOMPARE(s.EndTimeMS(), 200);
        QCOMPARE(s.MaxSpeed(), 4.5);
    }

    // Preparations and the prepared plan are find-or-add by id: a second Add with the same id
    // returns the first item, with its changes. Exercise names always append, even an exact
    // duplicate.
    void findOrAddLists()
    {
        TnukPreparationInfo preparations;
        TnukPreparation *p = preparations.Add(7);
        p->SetDescription(QStringLiteral("Morning"));
        QCOMPARE(preparations.Add(7), p);
        QCOMPARE(preparations.Count(), 1);
        QCOMPARE(preparations.GetData(0)->ID(), 7);
        // Id 0 is a key like any other and gets its own item, which makes two.
        QCOMPARE(preparations.Add(0)->ID(), 0);
        QCOMPARE(preparations.Count(), 2);

        TnukPreparedExerciseInfo plan;
        TnukPreparedExercise *e = plan.Add(7);
        e->SetOrder(2);
        QCOMPARE(plan.Add(7), e);
        QCOMPARE(plan.Count(), 1);
        QCOMPARE(plan.GetItem(0)->ExnID(), 7);

        TnukExerciseNames names;
        names.Add(7, QStringLiteral("Rondo"), QStringLiteral("{G}"));
        names.Add(7, QStringLiteral("Rondo"), QStringLiteral("{G}"));
        QCOMPARE(names.Count(), 2);
        QCOMPARE(names.GetExerciseName(1)->ExrID(), 7);
        QCOMPARE(names.GetExerciseName(1)->Description(), QStringLiteral("Rondo"));
    }

    // Clear empties each list and resets Received. The preparations show that it leaves Loading as
    // it was.
    void clearResetsReceived()
    {
        TnukPreparationInfo preparations;
        preparations.Add(1);
        preparations.SetReceived(true);
        preparations.SetLoading(true);
        preparations.Clear();
        QCOMPARE(preparations.Count(), 0);
        QVERIFY(!preparations.Received());
        QVERIFY(preparations.Loading());

        TnukPreparedExerciseInfo plan;
        plan.Add(1);
        plan.SetReceived(true);
        plan.Clear();
        QCOMPARE(plan.Count(), 0);
        QVERIFY(!plan.Received());

        TnukExerciseNames names;
        names.SetDatasetGUID(QStringLiteral("{D1}"));
        names.Add(1, QStringLiteral("A"), QStringLiteral("{G}"));
        names.SetReceived(true);
        names.Clear();
        QCOMPARE(names.Count(), 0);
        QVERIFY(!names.Received());
        // Clear also forgets the data set GUID of the names.
        QVERIFY(names.DatasetGUID().isEmpty());
        // After Clear the same data set is new again.
        names.Add(1, QStringLiteral("A"), QStringLiteral("{G}"));
        names.SetDatasetGUID(QStringLiteral("{D1}"));
        // The data set GUID is empty after Clear, so setting {D1} counts as a change. It wipes the
        // item GUID {G} that was just added.
        QVERIFY(names.GetExerciseName(0)->GUID().isEmpty());
    }

    // A data set GUID that is empty, or equal to the current one, leaves item GUIDs alone. A
    // different one is taken and empties the GUID of every name, while ids and descriptions stay.
    void exerciseNamesDatasetGUID()
    {
        TnukExerciseNames names;
        names.SetDatasetGUID(QStringLiteral("{D1}"));
        names.Add(1, QStringLiteral("Warm-up"), QStringLiteral("{G1}"));
        names.Add(2, QStringLiteral("Game"), QStringLiteral("{G2}"));

        // An empty GUID is ignored: {D1} stays and {G1} is kept.
        names.SetDatasetGUID(QString());
        QCOMPARE(names.DatasetGUID(), QStringLiteral("{D1}"));
        QCOMPARE(names.GetExerciseName(0)->GUID(), QStringLiteral("{G1}"));

        names.SetDatasetGUID(QStringLiteral("{D1}"));
        QCOMPARE(names.GetExerciseName(1)->GUID(), QStringLiteral("{G2}"));

        // Switching from {D1} to {D2} clears both item GUIDs but keeps both names.
        names.SetDatasetGUID(QStringLiteral("{D2}"));
        QCOMPARE(names.DatasetGUID(), QStringLiteral("{D2}"));
        QCOMPARE(names.Count(), 2);
        for (int i = 0; i < names.Count(); ++i)
            QVERIFY(names.GetExerciseName(i)->GUID().isEmpty());
        QCOMPARE(names.GetExerciseName(1)->ExrID(), 2);
        QCOMPARE(names.GetExerciseName(1)->Description(), QStringLiteral("Game"));
    }
};

NUK_TEST_GUILESS_MAIN(TestEventInfo)
#include "tst_nukEventInfo.moc"
