// The keyed lists find items through an index: every lookup must give what a
// search of the list in order would (the first item with the key, nothing
// when there is none), after any mix of adds, key changes, removals and
// clearing; and applying a reply must cost work in proportion to its size.

#include "nukDataSetInfo.h"
#include "nukEventInfo.h"
#include "nukPlayers.h"
#include "nukPositionsInfo.h"
#include "nukStateObject.h"
#include "nukWebInterfaceClient.h"

#include <QtTest>

#include <functional>
#include <vector>

namespace {

// One keyed list seen through the operations the script uses. Lists that
// have no removal leave Delete empty.
struct TListUnderTest
{
    std::function<const void *(int)> Add;
    std::function<const void *(int)> Find;
    std::function<void(int)> Delete;
    std::function<void()> Clear;
    std::function<void(int, int)> SetKeyAt;                           // position, new key
    std::function<std::vector<std::pair<const void *, int>>()> Items; // item and key, in order
    // Lists found by a second key have no find-or-add by it: Add appends an
    // item and gives it the key.
    bool Appends = false;
};

template <typename List, typename Item>
std::vector<std::pair<const void *, int>> itemsOf(const std::vector<std::unique_ptr<Item>> &items,
                                                  int (*key)(const Item &))
{
    std::vector<std::pair<const void *, int>> out;
    for (const auto &i : items)
        out.emplace_back(i.get(), key(*i));
    return out;
}

int tpidOf(const TnukTransponderStateObject &t)
{
    return t.TpID();
}
int partIdOf(const TnukExercisePartData &p)
{
    return p.PartID();
}
int playerTpidOf(const TnukPlayer &p)
{
    return p.TpID();
}
int exerciseKeyOf(const TnukExerciseInfo &e)
{
    return e.GUID().toInt();
}
int playerIdOf(const TnukPlayer &p)
{
    return p.PlayerID();
}
int exerciseIdOf(const TnukExerciseInfo &e)
{
    return e.ID();
}
int athleteTpidOf(const TnukExercisePlayerData &d)
{
    return d.TpID();
}

// The first item with aKey by a search of the list: what the index must give.
const void *searched(const TListUnderTest &list, int aKey)
{
    for (const auto &[item, key] : list.Items()) {
        if (key == aKey)
            return item;
    }
    return nullptr;
}

} // namespace

class TestKeyIndex : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lookupsMatchASearchInOrder_data();
    void lookupsMatchASearchInOrder();
    void applyingRepliesIsLinear();
};

void TestKeyIndex::lookupsMatchASearchInOrder_data()
{
    // Steps: "aK" find-or-add K (a held key must give its first item, a new one
    // a new item at the end), "dK" remove the first with K, "pI=K" set the key of
    // the item at position I, "c" clear. After each step every key from -1 to 9
    // is looked up.
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("script");
    const QStringList lists{"transponders",
                            "parts",
                            "players",
                            "exercises",
                            "players by id",
                            "exercises by id",
                            "athlete values by transponder"};
    const QStringList withoutRemoval{"players", "exercises", "players by id", "exercises by id",
                                     "athlete values by transponder"};
    const struct
    {
        const char *name;
        const char *script;
    } cases[] = {
        {"distinct keys, 0 among them", "a1 a2 a0 a3 a2 a0"},
        {"key changed to a new key", "a1 a2 a3 p1=7 a2 a7"},
        {"duplicate made later in the list", "a1 a2 a3 p2=1 a1"},
        {"duplicate made earlier in the list", "a1 a2 a3 p0=3 a3 p2=5 a3"},
        {"first of a duplicate changes away", "a1 a2 p1=1 p0=4 a1 a4"},
        {"later duplicate changes away", "a1 a2 a3 p1=1 p2=1 p2=6 a1 a6"},
        {"removal reveals the next duplicate", "a1 a2 a3 p2=1 d1 a1 d1 a1"},
        {"removal of a missing key", "a1 d5 a1"},
        {"clear, then the same keys again", "a1 a2 p1=1 c a2 a1 a2"},
        {"back to the old key", "a1 a2 p0=2 p0=1 a1 a2"},
    };
    for (const QString &list : lists) {
        for (const auto &c : cases) {
            const QString script = QString::fromLatin1(c.script);
            // Only some lists have a removal.
            if (script.contains(QLatin1Char('d')) && withoutRemoval.contains(list))
                continue;
            QTest::addRow("%s: %s", qPrintable(list), c.name) << list << script;
        }
    }
}

void TestKeyIndex::lookupsMatchASearchInOrder()
{
    QFETCH(QString, list);
    QFETCH(QString, script);

    TnukTranspondersInfo transponders;
    TnukExerciseInfo exercise;
    TnukPlayers players;
    TnukDataSetInfo dataSet;
    TnukExercisePartData part(1);
    int nextKey = 1000; // the first key of items found by their second one
    TListUnderTest l;
    if (list == "transponders") {
        l.Add = [&](int k) { return transponders.AddTransponder(k); };
        l.Find = [&](int k) { return transponders.TransponderStateByTPid(k); };
        l.Delete = [&](int k) { transponders.DeleteByTPid(k); };
        l.Clear = [&] { transponders.Clear(); };
        l.SetKeyAt = [&](int i, int k) { transponders.GetItems(i)->SetTpID(k); };
        l.Items
            = [&] { return itemsOf<TnukTranspondersInfo>(transponders.Transponders(), &tpidOf); };
    } else if (list == "parts") {
        l.Add = [&](int k) { return exercise.PartAdd(k); };
        l.Find = [&](int k) { return exercise.PartByID(k); };
        l.Delete = [&](int k) { exercise.PartDelete(k); };
        l.Clear = [&] { exercise.PartClear(); };
        l.SetKeyAt = [&](int i, int k) { exercise.GetPart(i)->SetPartID(k); };
        l.Items = [&] { return itemsOf<TnukExerciseInfo>(exercise.Parts(), &partIdOf); };
    } else if (list == "players") {
        l.Add = [&](int k) { return players.Add(k); };
        // PlayerByTPid gives nothing for 0, which Add takes as a key like any other.
        l.Find = [&](int k) -> const void * {
            return k == 0 ? players.TpIDIndex().Find(0) : players.PlayerByTPid(k);
        };
        l.Clear = [&] { players.Clear(); };
        l.SetKeyAt = [&](int i, int k) {
            players.GetItem(i)->SetTpID(k);
            players.GetItem(i)->SetMaxHB(100 + i);
        };
        l.Items = [&] { return itemsOf<TnukPlayers>(players.Player(), &playerTpidOf); };
    } else if (list == "players by id") {
        l.Appends = true;
        l.Add = [&](int k) {
            TnukPlayer *p = players.Add(nextKey++);
            p->SetPlayerID(k);
            return p;
        };
        // PlayerByPlayerID gives nothing for 0, which the index holds like any other key.
        l.Find = [&](int k) -> const void * {
            return k == 0 ? players.PlayerIDIndex().Find(0) : players.PlayerByPlayerID(k);
        };
        l.Clear = [&] { players.Clear(); };
        l.SetKeyAt = [&](int i, int k) { players.GetItem(i)->SetPlayerID(k); };
        l.Items = [&] { return itemsOf<TnukPlayers>(players.Player(), &playerIdOf); };
    } else if (list == "exercises by id") {
        l.Appends = true;
        l.Add = [&](int k) {
            TnukExerciseInfo *e = dataSet.ExerciseInfoAdd(QString::number(nextKey++));
            e->SetID(k);
            return e;
        };
        l.Find = [&](int k) -> const void * { return dataSet.ExerciseInfoByID(k); };
        l.Clear = [&] { dataSet.ExerciseInfoClear(); };
        l.SetKeyAt = [&](int i, int k) { dataSet.GetExerciseInfo(i)->SetID(k); };
        l.Items = [&] { return itemsOf<TnukDataSetInfo>(dataSet.ExercisesInfo(), &exerciseIdOf); };
    } else if (list == "athlete values by transponder") {
        l.Appends = true;
        l.Add = [&](int k) {
            TnukExercisePlayerData *d = part.PlayerDataAdd();
            d->SetTpID(k);
            return d;
        };
        l.Find = [&](int k) -> const void * { return part.PlayerDataByTPid(k); };
        l.Clear = [&] { part.PlayerDataClear(); };
        l.SetKeyAt = [&](int i, int k) { part.GetPlayerData(i)->SetTpID(k); };
        l.Items = [&] { return itemsOf<TnukExercisePartData>(part.PlayersData(), &athleteTpidOf); };
    } else {
        // Exercises are keyed by GUID; the script's numbers stand for GUID texts.
        l.Add = [&](int k) { return dataSet.ExerciseInfoAdd(QString::number(k)); };
        l.Find
            = [&](int k) -> const void * { return dataSet.GUIDIndex().Find(QString::number(k)); };
        l.Clear = [&] { dataSet.ExerciseInfoClear(); };
        l.SetKeyAt = [&](int i, int k) { dataSet.GetExerciseInfo(i)->SetGUID(QString::number(k)); };
        l.Items = [&] { return itemsOf<TnukDataSetInfo>(dataSet.ExercisesInfo(), &exerciseKeyOf); };
    }

    for (const QString &step : script.split(QLatin1Char(' '))) {
        const QChar op = step.at(0);
        if (op == QLatin1Char('a')) {
            const int key = step.mid(1).toInt();
            const void *expected = searched(l, key);
            const auto before = l.Items().size();
            const void *got = l.Add(key);
            if (expected && !l.Appends) {
                QCOMPARE(got, expected);
                QCOMPARE(l.Items().size(), before);
            } else {
                QCOMPARE(l.Items().size(), before + 1);
                QCOMPARE(l.Items().back().first, got);
            }
        } else if (op == QLatin1Char('d')) {
            const int key = step.mid(1).toInt();
            const void *first = searched(l, key);
            auto expected = l.Items();
            expected.erase(std::remove_if(expected.begin(), expected.end(),
                                          [first](const auto &e) { return e.first == first; }),
                           expected.end());
            l.Delete(key);
            QCOMPARE(l.Items(), expected);
        } else if (op == QLatin1Char('p')) {
            const QStringList parts = step.mid(1).split(QLatin1Char('='));
            l.SetKeyAt(parts.at(0).toInt(), parts.at(1).toInt());
        } else {
            l.Clear();
            QVERIFY(l.Items().empty());
        }
        for (int key = -1; key <= 9; ++key)
            QVERIFY2(l.Find(key) == searched(l, key),
                     qPrintable(QStringLiteral("after %1, key %2").arg(step).arg(key)));
    }
    if (list == "players") {
        // MaxHB follows the first athlete with the key too.
        for (const auto &[item, key] : l.Items()) {
            const auto *first = static_cast<const TnukPlayer *>(searched(l, key));
            QCOMPARE(players.MaxHB(key), first->MaxHB() > 30 ? first->MaxHB() : 200);
            Q_UNUSED(item);
        }
    }
}

namespace {

QString playersReply(int n)
{
    QString r = QStringLiteral("{\"GetPlayers\":[");
    for (int i = 0; i < n; ++i)
        r += QStringLiteral("%1{\"TPID\":%2,\"PlayerID\":%3,\"AthleteName\":\"A%3\"}")
                 .arg(i ? QStringLiteral(",") : QString())
                 .arg(100 + i)
                 .arg(i + 1);
    return r + QStringLiteral("]}");
}

QString positionsReply(int n)
{
    QString r = QStringLiteral("{\"GetPositions\":{\"positions\":[");
    for (int i = 0; i < n; ++i)
        r += QStringLiteral("%1{\"tpid\":%2,\"active\":\"1\",\"x\":1.5}")
                 .arg(i ? QStringLiteral(",") : QString())
                 .arg(100 + i);
    return r + QStringLiteral("]}}");
}

QString stateReply(int n)
{
    QString r = QStringLiteral("{\"GetState\":{\"Transponders\":[");
    for (int i = 0; i < n; ++i)
        r += QStringLiteral("%1{\"TPID\":%2}")
                 .arg(i ? QStringLiteral(",") : QString())
                 .arg(100 + i);
    return r + QStringLiteral("]}}");
}

// n exercises of two parts; the first exercise's parts carry n athletes' values,
// all of one transponder in the first part, each of its own in the second.
QString exerciseInfoReply(int n)
{
    QString same, distinct;
    for (int i = 0; i < n; ++i) {
        same += QStringLiteral("%1{\"TPID\":7}").arg(i ? QStringLiteral(",") : QString());
        distinct += QStringLiteral("%1{\"TPID\":%2}")
                        .arg(i ? QStringLiteral(",") : QString())
                        .arg(100 + i);
    }
    QString r = QStringLiteral("{\"GetExerciseInfo\":{\"DatasetInfo\":{\"Exercises\":[");
    for (int i = 0; i < n; ++i)
        r += QStringLiteral("%1{\"GUID\":\"%2\",\"ID\":%3,\"Parts\":[{\"Number\":1%4},"
                            "{\"Number\":2%5}]}")
                 .arg(i ? QStringLiteral(",") : QString())
                 .arg(QStringLiteral("00000000-0000-0000-0000-%1").arg(i, 12, 10, QLatin1Char('0')))
                 .arg(i + 1)
                 .arg(i ? QString() : QStringLiteral(",\"PlayerData\":[%1]").arg(same))
                 .arg(i ? QString() : QStringLiteral(",\"PlayerData\":[%1]").arg(distinct));
    return r + QStringLiteral("]}}}");
}

// A picture for every athlete: each finds its athlete by player id.
QString picturesReply(int n)
{
    QString r = QStringLiteral("{");
    for (int i = 0; i < n; ++i)
        r += QStringLiteral("%1\"GetPlayerPicture\":{\"PlayerID\":%2,\"Exists\":0}")
                 .arg(i ? QStringLiteral(",") : QString())
                 .arg(i + 1);
    return r + QStringLiteral("}");
}

// The index work of applying each reply twice (the second time every key is
// held already) for n items.
std::int64_t probesFor(int n)
{
    TnukWebInterfaceClient client;
    TnukStateKind state = stkUnknown;
    QString message;
    int id = 0;
    for (int round = 0; round < 2; ++round) {
        for (const QString &reply : {playersReply(n), positionsReply(n), stateReply(n),
                                     exerciseInfoReply(n), picturesReply(n)})
            client.ProcessReply(reply, state, message, id, true);
    }
    const TnukDataSetInfo *dataSet = client.GetDataSetInfo();
    [&] {
        QCOMPARE(client.GetPlayers()->Count(), n);
        QCOMPARE(client.GetPositions()->Count(), n);
        QCOMPARE(client.GetSystemState()->TranspondersInfo()->Count(), n);
        QCOMPARE(dataSet->ExerciseInfoCount(), n);
        QCOMPARE(dataSet->ExerciseInfoByID(n)->ExerciseName(), QString());
        QCOMPARE(dataSet->GetExerciseInfo(0)->GetPart(1)->PlayerDataByTPid(100 + n - 1),
                 dataSet->GetExerciseInfo(0)->GetPart(1)->PlayersData().back().get());
        QCOMPARE(client.GetPlayers()->PlayerByPlayerID(n)->PictureExists(), 0);
    }();
    // Every exercise is looked up by id once more, as the pages do.
    for (int i = 1; i <= n; ++i)
        dataSet->ExercisePartByID(i * 10000 + 1);
    std::int64_t parts = 0;
    for (const auto &e : dataSet->ExercisesInfo()) {
        parts += e->PartIDIndex().Probes();
        for (const auto &p : e->Parts())
            parts += p->PlayerDataIndex().Probes();
    }
    return client.GetPlayers()->TpIDIndex().Probes() + client.GetPlayers()->PlayerIDIndex().Probes()
           + client.GetPositions()->TpIDIndex().Probes()
           + client.GetSystemState()->TranspondersInfo()->TpIDIndex().Probes()
           + dataSet->GUIDIndex().Probes() + dataSet->IDIndex().Probes() + parts;
}

} // namespace

void TestKeyIndex::applyingRepliesIsLinear()
{
    // Counted, not timed: each item costs a few index probes however many
    // items the reply holds, so twice the items is twice the work.
    const std::int64_t small = probesFor(2000);
    const std::int64_t large = probesFor(4000);
    QVERIFY2(small <= 60 * 2000, qPrintable(QString::number(small)));
    QVERIFY2(large <= 2 * small + 100,
             qPrintable(QStringLiteral("%1 vs %2").arg(large).arg(small)));
}

NUK_TEST_GUILESS_MAIN(TestKeyIndex)
#include "tst_nukKeyIndex.moc"
