/*
 * Tests how pitch repair events, the heatmap and live streams are read from JSON replies, written
 * back as JSON text and left after a failed read. ParseJSON gives 0 on success, and the rows show
 * its other codes: 1 for text that is no JSON, 2 for a reply carrying an error code, 3 when the
 * expected array is missing and 4 when an element fails to read. Positions are held in whole
 * millimetres but read and written in metres. A heatmap can also be read apart, on another thread,
 * into a reading that is taken over later, and a grid can be built from either. Reads that end
 * with 4 also leave a line in a crash log that initTestCase places in a temporary directory.
 */
#include "nukCrashReport.h"
#include "nukDateTime.h"
#include "nukHeatmapGrid.h"
#include "nukJsonNode.h"
#include "nukPitchRepair.h"

#include <QtTest>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>

namespace {

// Three events that vary the accepted forms. Ids and time stamps come as numbers or quoted text,
// positions have more decimals than millimetres hold, and the flags come as true/false, 0/1, 2 or
// null. Several slots read it and compare against its values.
const QString kThreeEvents = QStringLiteral(
    R"({"items":[)"
    R"({"eventId":3,"eventTypeId":1,"eventName":"Divot","timestampMs":1000,"partId":10001,)"
    R"("positionX":12.3456,"positionY":-4.5,"actualDamage":true,"repaired":0,"handled":1},)"
    R"({"eventId":"9","eventTypeId":2,"eventName":"Hole","timestampMs":2000,"partId":10002,)"
    R"("positionX":0,"positionY":0.0025,"actualDamage":null},)"
    R"({"eventId":5,"eventTypeId":2,"eventName":"Tear","timestampMs":"3000","partId":20001,)"
    R"("positionX":"1.5","positionY":-0.0005,"actualDamage":false,"repaired":true,"handled":2})"
    R"(]})");

// Builds one complete event object with the given id. extra is inserted just before the closing
// brace, so it must start with a comma.
QString eventText(const QString &extra, int id = 1)
{
    return QStringLiteral(R"({"eventId":%1,"eventTypeId":1,"eventName":"E","timestampMs":5,)"
                          R"("partId":2,"positionX":1,"positionY":2%2})")
        .arg(id)
        .arg(extra);
}

} // namespace

// Each slot works on its own objects. Only the crash log file in m_dir is shared, so the line
// count checked in failedReadsReachTheCrashLog depends on that slot running before the other slots
// whose reads fail.
class TestPitchRepair : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        // Every failed read goes to the crash log as a silent report.
        QVERIFY(m_dir.isValid());
        // Qt Test runs initTestCase before every other slot, so the path is set before any read
        // can fail. The file goes away with the temporary directory.
        nukCrashReport::SetLogFilePath(m_dir.filePath(QStringLiteral("crash.log")));
    }

    // Exactly one failed read from each of the three readers must leave a line in the log. Each
    // line holds the error text after a Class.ParseJSON prefix.
    void failedReadsReachTheCrashLog()
    {
        TnukPitchRepairEvents events;
        TnukPitchRepairHeatmap map;
        TnukPitchRepairLiveStreams streams;
        QCOMPARE(events.ParseJSON(QStringLiteral(R"({"items":[{"eventId":"x"}]})")), 4);
        // This text has the blocks array but no fieldSizeXM, so the heatmap fails on its header
        // members. An empty element in items fails on kickOffDate.
        QCOMPARE(map.ParseJSON(QStringLiteral(R"({"blocks":[]})")), 4);
        QCOMPARE(streams.ParseJSON(QStringLiteral(R"({"items":[{}]})")), 4);
        // Not JSON is an answer, no fault of ours.
        QCOMPARE(events.ParseJSON(QStringLiteral("<")), 1);
        QFile log(nukCrashReport::LogFilePath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        QVERIFY2(text.contains(QStringLiteral(
                     R"(TnukPitchRepairEvents.ParseJSON: Member "eventId" is no integer: "x")")),
                 qPrintable(text));
        QVERIFY(text.contains(QStringLiteral(
            R"(TnukPitchRepairHeatmap.ParseJSON: Required member "fieldSizeXM" not found)")));
        QVERIFY(text.contains(QStringLiteral(
            R"(TnukPitchRepairLiveStreams.ParseJSON: Required member "kickOffDate" not found)")));
        // Three lines: one for each read that gave 4, and none for the text that is no JSON.
        QCOMPARE(text.count(QLatin1Char('\n')), 3);
    }

    void clearEmptiesHeatmapAndEvents()
    {
        TnukPitchRepairHeatmap map;
        QCOMPARE(
            map.ParseJSON(QStringLiteral(
                R"({"fieldSizeXM":90,"fieldSizeYM":60,"partId":5,"blocks":[{"x":1,"y":1,"intensity":1}]})")),
            0);
        // Clear drops the blocks and the received mark but keeps the field size read before. So 90
        // m stays 90000 mm and does not return to the 105000 default.
        map.Clear();
        QCOMPARE(map.Count(), 0);
        QVERIFY(!map.DataReceived());
        QCOMPARE(map.FieldSizeXmm(), 90000);

        TnukPitchRepairEvents events;
        events.NewItem(5);
        events.Clear();
        QCOMPARE(events.Count(), 0);
        // Clear also resets the id counter: after an event with id 5, the next generated id is 1
        // again.
        QCOMPARE(events.NewItem(0)->EventID(), 1);
    }

    void eventsRead()
    {
        TnukPitchRepairEvents events;
        QCOMPARE(events.ParseJSON(kThreeEvents), 0);
        QVERIFY(events.LastError().isEmpty());
        QCOMPARE(events.Count(), 3);
        const TnukPitchRepairEvent *a = events.Items()[0].get();
        QCOMPARE(a->EventID(), 3);
        QCOMPARE(a->EventTypeID(), 1);
        QCOMPARE(a->EventName(), QStringLiteral("Divot"));
        QCOMPARE(a->TimeStampMS(), 1000);
        QCOMPARE(a->PartID(), 10001);
        // 12.3456 m is 12345.6 mm, which rounds to 12346. -4.5 m gives -4500 exactly.
        QCOMPARE(a->PosXmm(), 12346);
        QCOMPARE(a->PosYmm(), -4500);
        QVERIFY(a->ActualDamage());
        QVERIFY(!a->Repaired());
        // handled 1 reads as true, and in the third event 2 also reads as true.
        QVERIFY(a->Handled());
        const TnukPitchRepairEvent *b = events.Items()[1].get();
        // The quoted id "9" reads as the integer 9.
        QCOMPARE(b->EventID(), 9);
        // 2.5 mm rounds to the even neighbour.
        QCOMPARE(b->PosYmm(), 2);
        // null reads as false for actualDamage, and the missing repaired and handled default to
        // false.
        QVERIFY(!b->ActualDamage());
        QVERIFY(!b->Repaired());
        QVERIFY(!b->Handled());
        const TnukPitchRepairEvent *c = events.Items()[2].get();
        QCOMPARE(c->TimeStampMS(), 3000);
        // The quoted "3000" and "1.5" read as numbers: 3000 ms and 1500 mm. -0.0005 m is -0.5 mm
        // and rounds to 0.
        QCOMPARE(c->PosXmm(), 1500);
        QCOMPARE(c->PosYmm(), 0);
        QVERIFY(c->Repaired());
        QVERIFY(c->Handled());

        // ids 3, 9 and 5
        QCOMPARE(events.LastID(), 9);
        // NewItem(0) hands out LastID plus one, here 10, and moves LastID to it.
        QCOMPARE(events.NewItem(0)->EventID(), 10);
        QCOMPARE(events.LastID(), 10);
        // A given id below LastID is taken as it is and leaves LastID at 10. One above it, 12,
        // raises LastID.
        QCOMPARE(events.NewItem(4)->EventID(), 4);
        QCOMPARE(events.LastID(), 10);
        QCOMPARE(events.NewItem(12)->EventID(), 12);
        QCOMPARE(events.LastID(), 12);
        QCOMPARE(events.Count(), 6);

        // EventByID finds an event by id. No event holds 0 or 77, so both give null.
        QCOMPARE(events.EventByID(9), b);
        QVERIFY(!events.EventByID(0));
        QVERIFY(!events.EventByID(77));
    }

    void eventsUnderDataReadAlike()
    {
        TnukPitchRepairEvents top, nested;
        QCOMPARE(top.ParseJSON(kThreeEvents), 0);
        // The events may also sit under a data object. Its items array is read rather than the
        // empty one at the top, and both readings write the same JSON.
        QCOMPARE(nested.ParseJSON(QStringLiteral(R"({"data":)") + kThreeEvents
                                  + QStringLiteral(R"(,"items":[]})")),
                 0);
        QCOMPARE(nested.ToJSON(), top.ToJSON());
        QCOMPARE(nested.Count(), 3);
    }

    // Each row is parsed after kThreeEvents was read, and count is what remains. Failures before
    // the items (results 1 to 3) keep the three old events. A failure inside the items (4) keeps
    // only the elements read before the bad one.
    void eventsReadFailures_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("count");

        const QString noItems = QStringLiteral("Array object \"items\" not found in JSON");
        QTest::newRow("no JSON") << "<html>" << 1 << "No JSON" << 3;
        QTest::newRow("empty text") << "" << 1 << "No JSON" << 3;
        QTest::newRow("Code text")
            << R"({"Code":"Unauthorized","items":[]})" << 2 << "Unauthorized" << 3;
        // A numeric Code of 0 still marks an error reply; the error text is the number as text.
        QTest::newRow("Code number 0") << R"({"Code":0})" << 2 << "0" << 3;
        QTest::newRow("no items") << R"({"total":0})" << 3 << noItems << 3;
        QTest::newRow("items no array") << R"({"items":{}})" << 3 << noItems << 3;
        // Once data is present, its items are required and the top-level items array does not
        // stand in for them.
        QTest::newRow("data without items") << R"({"data":{},"items":[]})" << 3 << noItems << 3;
        // A top-level array has no items member, so it counts as missing items (3), not as no
        // JSON.
        QTest::newRow("top is array") << "[]" << 3 << noItems << 3;
        // An empty Code counts as no error, so the empty items array replaces the three events.
        QTest::newRow("empty Code is no error") << R"({"Code":"","items":[]})" << 0 << "" << 0;
        QTest::newRow("missing eventId")
            << QStringLiteral(R"({"items":[%1,{"eventTypeId":1}]})").arg(eventText(QString())) << 4
            << R"(Required member "eventId" not found)" << 1;
        QTest::newRow("eventName object")
            << QStringLiteral(R"({"items":[%1,%2]})")
                   .arg(eventText(QString()),
                        eventText(QString()).replace(QStringLiteral("\"E\""), QStringLiteral("{}")))
            << 4 << R"(Member "eventName" is no text: {})" << 1;
        QTest::newRow("position text")
            << QStringLiteral(R"({"items":[%1]})")
                   .arg(eventText(QString()).replace(QStringLiteral("\"positionX\":1"),
                                                     QStringLiteral("\"positionX\":\"a\"")))
            << 4 << R"(Member "positionX" is no number: "a")" << 0;
        QTest::newRow("flag text") << QStringLiteral(R"({"items":[%1]})")
                                          .arg(eventText(QStringLiteral(R"(,"handled":"yes")")))
                                   << 4 << R"(Member "handled" is no Boolean: "yes")" << 0;
        QTest::newRow("element no object")
            << R"({"items":[1]})" << 4 << "Element 0 is no object: 1" << 0;
        // The id is 0 so that the replace finds "eventId":0 and puts 2.5 there. A fraction is no
        // integer.
        QTest::newRow("fractional id") << QStringLiteral(R"({"items":[%1]})")
                                              .arg(eventText(QString(), 0)
                                                       .replace(QStringLiteral("\"eventId\":0"),
                                                                QStringLiteral("\"eventId\":2.5")))
                                       << 4 << R"(Member "eventId" is no integer: 2.5)" << 0;
    }
    void eventsReadFailures()
    {
        QFETCH(QString, text);
        QFETCH(int, result);
        QFETCH(QString, error);
        QFETCH(int, count);

        TnukPitchRepairEvents events;
        QCOMPARE(events.ParseJSON(kThreeEvents), 0);
        QCOMPARE(events.ParseJSON(text), result);
        QCOMPARE(events.LastError(), error);
        QCOMPARE(events.Count(), count);
        // Ids handed out next never repeat one still held.
        int largest = 0;
        for (const auto &e : events.Items())
            largest = std::max(largest, e->EventID());
        // LastID must equal the largest id still held. That is 9 when the three events stay, and 1
        // or 0 when the read kept one event or none.
        QCOMPARE(events.LastID(), largest);
    }

    void eventsWritten()
    {
        TnukPitchRepairEvents events;
        // An empty list still writes total 0 and an empty items array.
        QCOMPARE(events.ToJSON(), QStringLiteral(R"({"total":0,"items":[]})"));

        QCOMPARE(events.ParseJSON(kThreeEvents), 0);
        // The written form is normalised: ids and time stamps as numbers, positions in metres with
        // up to three decimals, and flags as 0 or 1, with 0 for missing flags. 0.0025 m was held
        // as 2 mm and writes as 0.002.
        const QString expected = QStringLiteral(
            R"({"total":3,"items":[)"
            R"({"eventId":3,"eventTypeId":1,"eventName":"Divot","timestampMs":1000,"partId":10001,)"
            R"("positionX":12.346,"positionY":-4.5,"actualDamage":1,"repaired":0,"handled":1},)"
            R"({"eventId":9,"eventTypeId":2,"eventName":"Hole","timestampMs":2000,"partId":10002,)"
            R"("positionX":0,"positionY":0.002,"actualDamage":0,"repaired":0,"handled":0},)"
            R"({"eventId":5,"eventTypeId":2,"eventName":"Tear","timestampMs":3000,"partId":20001,)"
            R"("positionX":1.5,"positionY":0,"actualDamage":0,"repaired":1,"handled":1}]})");
        QCOMPARE(events.ToJSON(), expected);

        // What the writer wrote reads back to the same events.
        TnukPitchRepairEvents again;
        QCOMPARE(again.ParseJSON(events.ToJSON()), 0);
        QCOMPARE(again.ToJSON(), expected);
        // LastID is rebuilt from what was read: 9.
        QCOMPARE(again.LastID(), 9);
    }

    void writerEscapesAndIgnoresLocale()
    {
        // The default locale is saved and restored right after ToJSON, before any check can end
        // the slot early.
        const QLocale before;
        // The German locale uses a decimal comma, but the writer must still write dots.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        TnukPitchRepairEvents events;
        TnukPitchRepairEvent *e = events.NewItem(0);
        e->SetEventName(QStringLiteral("say \"hi\"\\\n"));
        // -12346 mm writes as -12.346, and 1 mm as 0.001.
        e->SetPosXmm(-12346);
        e->SetPosYmm(1);
        const QString text = events.ToJSON();
        QLocale::setDefault(before);
        // Each quote, backslash and newline in the name must appear as a two-character escape.
        const QString escaped = QStringLiteral("\"eventName\":\"say \\\"hi\\\"\\\\\\n\"");
        QVERIFY2(text.contains(escaped), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral(R"("positionX":-12.346,"positionY":0.001,)")),
                 qPrintable(text));
        // Reading the escaped text back must give the same name.
        TnukPitchRepairEvents again;
        QCOMPARE(again.ParseJSON(text), 0);
        QCOMPARE(again.Items()[0]->EventName(), e->EventName());

        // The checks show rounding to 15 significant digits with trailing zeros dropped. 0.1 + 0.2
        // is 0.30000000000000004 and writes as 0.3, and 1/3 writes as fifteen 3s.
        QCOMPARE(JsonFloatText(0.1 + 0.2), QStringLiteral("0.3"));
        QCOMPARE(JsonFloatText(1234567.25), QStringLiteral("1234567.25"));
        QCOMPARE(JsonFloatText(1.0 / 3.0), QStringLiteral("0.333333333333333"));
    }

    // The WriteJSON of the events nests inside an outer object. The writer puts the commas between
    // members and elements itself, and writes 64-bit integers exactly: 1 shifted left by 40 is
    // 1099511627776.
    void writerNesting()
    {
        TnukJsonTextWriter w;
        w.WriteStartObject();
        w.WritePropertyName(QStringLiteral("SavePitchEvents"));
        w.WriteStartObject();
        TnukPitchRepairEvents events;
        events.WriteJSON(w);
        w.WriteEndObject();
        w.WritePropertyName(QStringLiteral("n"));
        w.WriteStartArray();
        w.WriteValue(qint64(1) << 40);
        w.WriteValue(QStringLiteral("x"));
        w.WriteStartObject();
        w.WriteEndObject();
        w.WriteEndArray();
        w.WriteEndObject();
        QCOMPARE(w.Text(), QStringLiteral(R"({"SavePitchEvents":{"total":0,"items":[]},)"
                                          R"("n":[1099511627776,"x",{}]})"));
    }

    // Each row gives a reply, whether ReadAddPitchEventReply accepts it, what LastPostSaved ends
    // as, and the event count, which starts at one event with id 7.
    void addPitchEventReply_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("read");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<int>("count");

        // saved 0 reads fine but marks the post as not saved and adds nothing.
        QTest::newRow("saved 0") << R"({"saved":0,"eventId":4,"actualDamage":1})" << true << false
                                 << 1;
        // A missing saved counts as 0.
        QTest::newRow("saved missing") << R"({"eventId":4})" << true << false << 1;
        // Positions in this reply are already millimetres: -2500 stays -2500, unlike the metres of
        // the events lists. handled may be a Boolean.
        QTest::newRow("saved") << R"({"saved":1,"eventId":4,"positionX":-2500,"positionY":300,)"
                                  R"("actualDamage":1,"repaired":0,"handled":true})"
                               << true << true << 2;
        // With saved 1, a missing handled fails the read and leaves the post marked as not saved.
        QTest::newRow("flag missing")
            << R"({"saved":1,"eventId":4,"actualDamage":1,"repaired":0})" << false << false << 1;
        // A flag given as text fails the read.
        QTest::newRow("flag no number")
            << R"({"saved":1,"eventId":4,"actualDamage":"x","repaired":0,"handled":0})" << false
            << false << 1;
    }
    void addPitchEventReply()
    {
        QFETCH(QString, reply);
        QFETCH(bool, read);
        QFETCH(bool, saved);
        QFETCH(int, count);

        TnukPitchRepairEvents events;
        events.NewItem(7);
        // LastPostSaved starts true, so each row shows whether the reply clears it.
        events.SetLastPostSaved(true);
        const auto node = TJsonNode::parse(reply);
        QVERIFY(node);
        QCOMPARE(events.ReadAddPitchEventReply(*node), read);
        QCOMPARE(events.LastPostSaved(), saved);
        QCOMPARE(events.Count(), count);
        // LastError is set exactly when the read fails.
        QCOMPARE(events.LastError().isEmpty(), read);
        // Id 4 is below 7, so LastID stays 7 even when event 4 is added.
        QCOMPARE(events.LastID(), 7);
        if (count == 2) {
            const TnukPitchRepairEvent *e = events.EventByID(4);
            QVERIFY(e);
            // The reply has no eventName, and the new event is named Manual.
            QCOMPARE(e->EventName(), QStringLiteral("Manual"));
            QCOMPARE(e->PosXmm(), -2500);
            QCOMPARE(e->PosYmm(), 300);
            QVERIFY(e->ActualDamage());
            QVERIFY(!e->Repaired());
            QVERIFY(e->Handled());
        }
    }

    void addPitchEventReplyWithoutId()
    {
        TnukPitchRepairEvents events;
        events.NewItem(7);
        const auto node = TJsonNode::parse(QStringLiteral(
            R"({"saved":1,"eventName":"Divot","actualDamage":0,"repaired":1,"handled":0})"));
        // A saved reply without eventId gets the next generated id, 8 after 7, and keeps the name
        // it carries.
        QVERIFY(events.ReadAddPitchEventReply(*node));
        QCOMPARE(events.Items().back()->EventID(), 8);
        QCOMPARE(events.Items().back()->EventName(), QStringLiteral("Divot"));
        QCOMPARE(events.LastID(), 8);
    }

    void noIdPastTheLargest()
    {
        // The next id after the largest int does not exist: refused, not wrapped.
        TnukPitchRepairEvents events;
        QVERIFY(events.NewItem(std::numeric_limits<int>::max()));
        QCOMPARE(events.NewItem(0), nullptr);
        QCOMPARE(events.Count(), 1);
        QCOMPARE(events.LastID(), std::numeric_limits<int>::max());
        // A saved event without an id of its own is not added, and the reply
        // counts as not saved.
        const auto node = TJsonNode::parse(QStringLiteral(
            R"({"saved":1,"eventName":"Divot","actualDamage":0,"repaired":1,"handled":0})"));
        QVERIFY(!events.ReadAddPitchEventReply(*node));
        QVERIFY(!events.LastPostSaved());
        // The refusal leaves an error text.
        QVERIFY(!events.LastError().isEmpty());
        QCOMPARE(events.Count(), 1);
        // An id the server gives is still taken.
        QCOMPARE(events.NewItem(5)->EventID(), 5);
    }

    void heatmapRead()
    {
        TnukPitchRepairHeatmap map;
        // Before any read the field is 105 by 68 m, held as 105000 by 68000 mm.
        QCOMPARE(map.FieldSizeXmm(), 105000);
        QCOMPARE(map.FieldSizeYmm(), 68000);
        QVERIFY(!map.DataReceived());

        // fieldSizeYM and y may be quoted. x 1.0005 m is 1000.5 mm, which rounds to 1000 and
        // writes as 1.
        const QString text = QStringLiteral(
            R"({"heatmap":{"gridSize":1,"fieldSizeXM":100,"fieldSizeYM":"64","partId":30012,)"
            R"("blocks":[{"x":-50,"y":-32,"intensity":0.25},{"x":1.0005,"y":"2","intensity":3}]}})");
        QCOMPARE(map.ParseJSON(text), 0);
        QVERIFY(map.LastError().isEmpty());
        QVERIFY(map.DataReceived());
        QCOMPARE(map.FieldSizeXmm(), 100000);
        QCOMPARE(map.FieldSizeYmm(), 64000);
        QCOMPARE(map.PartID(), 30012);
        QCOMPARE(map.Count(), 2);
        // Block coordinates are read from metres into millimetres, negatives included.
        QCOMPARE(map.Heatmap()[0]->XinMM(), -50000);
        QCOMPARE(map.Heatmap()[0]->YinMM(), -32000);
        QCOMPARE(map.Heatmap()[0]->Intensity(), 0.25);
        QCOMPARE(map.Heatmap()[1]->YinMM(), 2000);

        const QString expected = QStringLiteral(
            R"({"gridSize":2,"fieldSizeXM":100,"fieldSizeYM":64,"partId":30012,)"
            R"("blocks":[{"x":-50,"y":-32,"intensity":0.25},{"x":1,"y":2,"intensity":3}]})");
        QCOMPARE(map.ToJSON(), expected);

        // The heatmap node may also be the top object itself.
        TnukPitchRepairHeatmap again;
        QCOMPARE(again.ParseJSON(map.ToJSON()), 0);
        QCOMPARE(again.ToJSON(), expected);
    }

    // A reply read on another thread apart from the heatmap, then taken over:
    // the heatmap ends as the reading in place leaves it, with a revision of
    // its own, and the squares it gave up go with the reading; the grid of
    // the reading is the grid of the heatmap that took it over.
    void heatmapReadApartAndTakenOver()
    {
        // Four blocks. Those at 1.5, 2 and 1.25, 2.5 fall in the same square metre, and the one at
        // x 400 lies outside the 100 m field.
        const QString text = QStringLiteral(
            R"({"heatmap":{"fieldSizeXM":100,"fieldSizeYM":64,"partId":7,)"
            R"("blocks":[{"x":-50,"y":-32,"intensity":0.25},{"x":1.5,"y":2,"intensity":3},)"
            R"({"x":1.25,"y":2.5,"intensity":0.00001},{"x":400,"y":0,"intensity":1}]}})");
        // The in-place read that the takeover must match.
        TnukPitchRepairHeatmap inPlace;
        QCOMPARE(inPlace.ParseJSON(text), 0);

        TnukPitchRepairHeatmap map;
        // One block of intensity 9 at 9 m by 9 m, which the takeover must give up to the reading.
        map.Add(9000, 9000, 9);
        const std::uint64_t before = map.Revision();
        const auto root = TJsonNode::parse(text);
        QVERIFY(root);
        TnukPitchRepairHeatmapReading reading;
        // Read is static and touches no heatmap, so it can run on a worker thread. join makes the
        // reading's result visible here.
        std::thread reader([&] { reading = TnukPitchRepairHeatmap::Read(*root); });
        reader.join();
        QCOMPARE(reading.Result(), 0);
        QCOMPARE(int(reading.Squares().size()), 4);
        // The reading already carries a revision of its own, different from the map's.
        QVERIFY(reading.Revision() != before);
        // Nothing of the heatmap changed until it takes the reading over.
        QCOMPARE(map.Count(), 1);
        QCOMPARE(map.Revision(), before);

        // A grid built from the reading before the takeover; afterwards the map's revision must
        // equal this grid's.
        const TnukHeatmapGrid fromReading(reading);
        // The map gets the reading's four squares, and the reading is left holding the map's old
        // block of intensity 9.
        QCOMPARE(map.TakeReading(reading), 0);
        QCOMPARE(map.ToJSON(), inPlace.ToJSON());
        QVERIFY(map.DataReceived());
        QCOMPARE(map.PartID(), 7);
        QCOMPARE(map.Revision(), fromReading.Revision());
        QCOMPARE(int(reading.Squares().size()), 1);
        QCOMPARE(reading.Squares().front()->Intensity(), 9.0);
        // Every change makes another revision.
        map.SetFieldSizeXmm(90000);
        QVERIFY(map.Revision() != fromReading.Revision());
        // Back to 100 m, so the grid built from the map sees the same field as the grid built from
        // the reading.
        map.SetFieldSizeXmm(100000);

        const TnukHeatmapGrid fromMap(map);
        // Both grids must agree in every figure. 52 columns span x from -50 to 1 and 35 rows span
        // y from -32 to 2, while the block at 400 m is left out.
        for (const TnukHeatmapGrid *grid : {&fromReading, &fromMap}) {
            QCOMPARE(grid->Blocks(), 4);
            QCOMPARE(grid->LeftOut(), 1);
            QCOMPARE(grid->FirstLeftOutXM(), 400.0);
            QCOMPARE(grid->MinX(), -50);
            QCOMPARE(grid->MinY(), -32);
            QCOMPARE(grid->Columns(), 52);
            QCOMPARE(grid->Rows(), 35);
            QCOMPARE(grid->Cell(0, 0), 0.25);
            // Of the two blocks of one square metre the last counts, and it
            // is too faint to colour.
            QVERIFY(std::isnan(grid->Cell(51, 34)));
            QCOMPARE(grid->Lowest(), 0.00001);
            QCOMPARE(grid->Highest(), 3.0);
        }
    }

    // A reading that fails on its way keeps what the reading in place keeps.
    void heatmapReadingThatFails()
    {
        // The second block lacks intensity, so the read fails with 4 after the first block was
        // read.
        const QString text
            = QStringLiteral(R"({"fieldSizeXM":80,"fieldSizeYM":60,"partId":1,)"
                             R"("blocks":[{"x":1,"y":1,"intensity":1},{"x":1,"y":1}]})");
        TnukPitchRepairHeatmap inPlace;
        QCOMPARE(inPlace.ParseJSON(text), 4);
        TnukPitchRepairHeatmap map;
        // Read apart and failing the same way. TakeReading passes its result on, and the map ends
        // as the failed in-place read left inPlace: same count, field size and error, and not
        // received.
        TnukPitchRepairHeatmapReading reading
            = TnukPitchRepairHeatmap::Read(*TJsonNode::parse(text));
        QCOMPARE(reading.Result(), 4);
        QCOMPARE(map.TakeReading(reading), 4);
        QCOMPARE(map.Count(), inPlace.Count());
        QCOMPARE(map.FieldSizeXmm(), inPlace.FieldSizeXmm());
        QCOMPARE(map.LastError(), inPlace.LastError());
        QVERIFY(!map.DataReceived());

        // Without blocks nothing is taken over.
        map.Add(1000, 1000, 1);
        const int count = map.Count();
        const std::uint64_t revision = map.Revision();
        TnukPitchRepairHeatmapReading none
            = TnukPitchRepairHeatmap::Read(*TJsonNode::parse(QStringLiteral(R"({"items":[]})")));
        // A reply without a blocks array finds none. TakeReading gives 3 and leaves count and
        // revision alone.
        QVERIFY(!none.BlocksFound());
        QCOMPARE(map.TakeReading(none), 3);
        QCOMPARE(map.Count(), count);
        QCOMPARE(map.Revision(), revision);
    }

    // Valid literals too small for a double are 0 (with their sign) in every
    // member the readers take as a number; subnormal ones keep their value;
    // too large ones (quoted: the parser refuses them bare) fail the read.
    void numberLiterals_data()
    {
        QTest::addColumn<QString>("literal");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<double>("value");
        QTest::newRow("1e-400") << "1e-400" << true << 0.0;
        QTest::newRow("-1e-400") << "-1e-400" << true << -0.0;
        // 2e-324 is below half the least subnormal, so it rounds to 0. 4.9e-324 rounds to the
        // least subnormal itself.
        QTest::newRow("2e-324") << "2e-324" << true << 0.0;
        QTest::newRow("quoted underflow") << R"("-2e-324")" << true << -0.0;
        QTest::newRow("least subnormal") << "4.9e-324" << true << 4.9e-324;
        QTest::newRow("subnormal") << "1e-310" << true << 1e-310;
        QTest::newRow("overflow") << R"("1e400")" << false << 0.0;
        QTest::newRow("negative overflow") << R"("-1.8e308")" << false << 0.0;
    }
    void numberLiterals()
    {
        QFETCH(QString, literal);
        QFETCH(bool, readable);
        QFETCH(double, value);
        // Readable literals give result 0; too large ones give 4.
        const int expected = readable ? 0 : 4;

        TnukPitchRepairHeatmap map;
        // The same literal goes into x, y and intensity. For a literal that is too large, the
        // error names x, as checked below.
        QCOMPARE(map.ParseJSON(QStringLiteral(R"({"fieldSizeXM":105,"fieldSizeYM":68,)"
                                              R"("partId":1,"blocks":[{"x":%1,"y":%1,)"
                                              R"("intensity":%1}]})")
                                   .arg(literal)),
                 expected);
        if (readable) {
            const TnukPitchRepairHeatmapIntensity &block = *map.Heatmap().front();
            // Even a subnormal number of metres is 0 mm.
            QCOMPARE(block.XinMM(), 0);
            QCOMPARE(block.YinMM(), 0);
            // Compared bit for bit, since -0.0 == 0.0 would hide a lost sign.
            QCOMPARE(std::bit_cast<quint64>(block.Intensity()), std::bit_cast<quint64>(value));
        } else {
            QVERIFY2(map.LastError().startsWith(QStringLiteral("Member \"x\" is no number")),
                     qPrintable(map.LastError()));
        }

        // Positions (in metres, times 1000) read as numbers, and so do the
        // flags, which take no strings.
        const bool quoted = literal.startsWith(u'"');
        // Quoted literals go only into positionX; they are kept out of the flag.
        QString event
            = eventText(quoted ? QString() : QStringLiteral(R"(,"actualDamage":)") + literal);
        event.replace(QStringLiteral(R"("positionX":1)"),
                      QStringLiteral(R"("positionX":)") + literal);
        TnukPitchRepairEvents events;
        QCOMPARE(events.ParseJSON(QStringLiteral(R"({"items":[)") + event + QStringLiteral("]}")),
                 expected);
        if (readable) {
            QCOMPARE(events.Count(), 1);
            QCOMPARE(events.Items().front()->PosXmm(), 0);
            // 0 is false; a subnormal is a number other than 0.
            QCOMPARE(events.Items().front()->ActualDamage(), !quoted && value != 0);
        }
    }

    // Field sizes are written as whole metres, cut toward zero: 105999 mm gives 105 and -1500
    // gives -1. Blocks keep three decimals, and a tiny intensity is written in exponent form.
    void heatmapWritesWholeMetresOfFieldSize()
    {
        TnukPitchRepairHeatmap map;
        map.SetFieldSizeXmm(105999);
        map.SetFieldSizeYmm(-1500);
        map.Add(1234, -1, 1e-7);
        QCOMPARE(map.ToJSON(),
                 QStringLiteral(R"({"gridSize":1,"fieldSizeXM":105,"fieldSizeYM":-1,"partId":0,)"
                                R"("blocks":[{"x":1.234,"y":-0.001,"intensity":1e-07}]})"));
    }

    // sizeX is the field size after the failed read. Results 1 to 3 keep the earlier block and
    // 90000. A failure in the header members clears the blocks but keeps the old field size. A
    // failure in a block keeps the new header and the blocks read before it.
    void heatmapReadFailures_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("sizeX");

        const QString noBlocks = QStringLiteral("Array object \"blocks\" not found in JSON");
        QTest::newRow("no JSON") << "{" << 1 << "No JSON" << 1 << 90000;
        QTest::newRow("Code") << R"({"Code":"404","blocks":[]})" << 2 << "404" << 1 << 90000;
        QTest::newRow("no blocks") << R"({"fieldSizeXM":1})" << 3 << noBlocks << 1 << 90000;
        // When a heatmap object is present, blocks are looked for only inside it.
        QTest::newRow("blocks in top but heatmap given")
            << R"({"heatmap":{},"blocks":[]})" << 3 << noBlocks << 1 << 90000;
        QTest::newRow("no fieldSizeXM")
            << R"({"fieldSizeYM":60,"partId":1,"blocks":[{"x":1,"y":1,"intensity":1}]})" << 4
            << R"(Required member "fieldSizeXM" not found)" << 0 << 90000;
        QTest::newRow("bad partId")
            << R"({"fieldSizeXM":80,"fieldSizeYM":60,"partId":"p","blocks":[]})" << 4
            << R"(Member "partId" is no integer: "p")" << 0 << 90000;
        // 3000000 m would be 3e9 mm, beyond the int maximum of about 2.1e9, and it is refused as
        // out of range.
        QTest::newRow("field size too large")
            << R"({"fieldSizeXM":3000000,"fieldSizeYM":60,"partId":1,"blocks":[]})" << 4
            << R"(Member "fieldSizeXM" is out of range: 3000000)" << 0 << 90000;
        QTest::newRow("bad second block")
            << R"({"fieldSizeXM":80,"fieldSizeYM":60,"partId":1,)"
               R"("blocks":[{"x":1,"y":1,"intensity":1},{"x":1,"y":1}]})"
            << 4 << R"(Required member "intensity" not found)" << 1 << 80000;
    }
    void heatmapReadFailures()
    {
        QFETCH(QString, text);
        QFETCH(int, result);
        QFETCH(QString, error);
        QFETCH(int, count);
        QFETCH(int, sizeX);

        TnukPitchRepairHeatmap map;
        // One block and 90 m first, so each row shows what a failure keeps.
        QCOMPARE(map.ParseJSON(QStringLiteral(R"({"fieldSizeXM":90,"fieldSizeYM":60,"partId":5,)"
                                              R"("blocks":[{"x":1,"y":1,"intensity":1}]})")),
                 0);
        QVERIFY(map.DataReceived());
        QCOMPARE(map.ParseJSON(text), result);
        QCOMPARE(map.LastError(), error);
        QCOMPARE(map.Count(), count);
        QCOMPARE(map.FieldSizeXmm(), sizeX);
        // A failed read never leaves the map marked as received.
        QVERIFY(!map.DataReceived());
    }

    void liveStreamsRead()
    {
        TnukPitchRepairLiveStreams streams;
        // Three streams: a full one, one with a null dataSetId and no teams, and one with a null
        // homeTeam and a time without a zone. isLive comes as true, 0 or 1.
        const QString text = QStringLiteral(
            R"({"items":[)"
            R"({"dataSetId":"ds-1","homeTeam":{"name":"Home"},"awayTeam":{"name":"Away"},)"
            R"("kickOffDate":"2024-05-01T18:30:00Z","isLive":true},)"
            R"({"dataSetId":null,"kickOffDate":"2024-05-08T20:45:00.250+02:00","isLive":0},)"
            R"({"kickOffDate":"2024-04-24T18:00:00","homeTeam":null,"isLive":1})"
            R"(]})");
        QCOMPARE(streams.ParseJSON(text), 0);
        QVERIFY(streams.LastError().isEmpty());
        QCOMPARE(streams.Count(), 3);
        const TnukPitchRepairLiveStream *a = streams.LiveStreams()[0].get();
        QCOMPARE(a->DataSetID(), QStringLiteral("ds-1"));
        QCOMPARE(a->HomeTeam(), QStringLiteral("Home"));
        QCOMPARE(a->AwayTeam(), QStringLiteral("Away"));
        QVERIFY(a->IsLive());
        // A time with Z becomes the TDateTime with the same fields.
        QCOMPARE(a->KickOffDate(), *TryEncodeDateTime(2024, 5, 1, 18, 30, 0, 0));
        const TnukPitchRepairLiveStream *b = streams.LiveStreams()[1].get();
        QVERIFY(b->DataSetID().isEmpty());
        QVERIFY(b->HomeTeam().isEmpty());
        QVERIFY(!b->IsLive());
        // Held as UTC.
        QCOMPARE(DateTimeToMSecs(b->KickOffDate()),
                 DateTimeToMSecs(*TryEncodeDateTime(2024, 5, 8, 18, 45, 0, 250)));
        const TnukPitchRepairLiveStream *c = streams.LiveStreams()[2].get();
        // A time without a zone is taken as written, with no shift.
        QCOMPARE(c->KickOffDate(), *TryEncodeDateTime(2024, 4, 24, 18, 0, 0, 0));
        QVERIFY(c->IsLive());

        // Sort puts the latest kick-off first: the second stream, then the first, then the third.
        streams.Sort();
        QCOMPARE(streams.LiveStreams()[0].get(), b);
        QCOMPARE(streams.LiveStreams()[1].get(), a);
        QCOMPARE(streams.LiveStreams()[2].get(), c);
    }

    // Unlike the events reader, a failure here never keeps the two streams read before. Text that
    // is no JSON leaves LastError empty, and a top-level array gives 4 with its own error text.
    void liveStreamsReadFailures_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("count");

        const QString good
            = QStringLiteral(R"({"dataSetId":"d","kickOffDate":"2024-05-01T18:30:00Z"})");
        QTest::newRow("no JSON") << "nope" << 1 << "" << 0;
        // An empty items array gives result 2, not a success.
        QTest::newRow("empty items") << R"({"items":[]})" << 2 << "" << 0;
        // Without items, an error member supplies the error text.
        QTest::newRow("no items, error")
            << R"({"error":"invalid_token"})" << 2 << "invalid_token" << 0;
        QTest::newRow("no items, no error") << R"({"total":0})" << 2 << "" << 0;
        QTest::newRow("not an object") << R"(["items"])" << 4 << "JSON reply is no object" << 0;
        QTest::newRow("kickOffDate missing")
            << QStringLiteral(R"({"items":[%1,{"dataSetId":"e"}]})").arg(good) << 4
            << R"(Required member "kickOffDate" not found)" << 1;
        QTest::newRow("kickOffDate no date")
            << R"({"items":[{"kickOffDate":"yesterday"}]})" << 4
            << R"(Member "kickOffDate" is no date-time: "yesterday")" << 0;
        // A team object must carry a name.
        QTest::newRow("team without name")
            << QStringLiteral(
                   R"({"items":[%1,{"homeTeam":{},"kickOffDate":"2024-01-01T00:00:00Z"}]})")
                   .arg(good)
            << 4 << R"(Required member "name" not found)" << 1;
        QTest::newRow("team no object")
            << R"({"items":[{"awayTeam":"Away","kickOffDate":"2024-01-01T00:00:00Z"}]})" << 4
            << R"(Member "awayTeam" is no object: "Away")" << 0;
        QTest::newRow("element no object")
            << R"({"items":[null]})" << 4 << "Element 0 is no object: null" << 0;
    }
    void liveStreamsReadFailures()
    {
        QFETCH(QString, text);
        QFETCH(int, result);
        QFETCH(QString, error);
        QFETCH(int, count);

        TnukPitchRepairLiveStreams streams;
        // Two streams are read first, so each row shows that only streams read before a bad
        // element remain.
        QCOMPARE(
            streams.ParseJSON(QStringLiteral(R"({"items":[{"kickOffDate":"2024-05-01T18:30:00Z"},)"
                                             R"({"kickOffDate":"2024-05-02T18:30:00Z"}]})")),
            0);
        QCOMPARE(streams.ParseJSON(text), result);
        QCOMPARE(streams.LastError(), error);
        QCOMPARE(streams.Count(), count);
    }

    // Kick-offs are set relative to the current time: the one a day ago must sort before the one a
    // week ago.
    void liveStreamsSortNewestFirst()
    {
        TnukPitchRepairLiveStreams streams;
        const TDateTime now = NowDateTime();
        const QString text
            = QStringLiteral(R"({"items":[{"dataSetId":"week","kickOffDate":"%1"},)"
                             R"({"dataSetId":"yesterday","kickOffDate":"%2"}]})")
                  .arg(QDateTime::currentDateTimeUtc().addDays(-7).toString(Qt::ISODate),
                       QDateTime::currentDateTimeUtc().addDays(-1).toString(Qt::ISODate));
        QCOMPARE(streams.ParseJSON(text), 0);
        streams.Sort();
        QCOMPARE(streams.LiveStreams()[0]->DataSetID(), QStringLiteral("yesterday"));
        QCOMPARE(streams.LiveStreams()[1]->DataSetID(), QStringLiteral("week"));
        QVERIFY(streams.LiveStreams()[0]->KickOffDate() < now + 1);
    }
};

NUK_TEST_GUILESS_MAIN(TestPitchRepair)
#include "tst_nukPitchRepair.moc"
