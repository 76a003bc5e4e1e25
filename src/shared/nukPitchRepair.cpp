/*
 * Reads tracking-server and cloud JSON replies into pitch-repair events, heatmap squares and
 * live-stream lists, and writes events and heatmaps back as compact JSON. Each reader parses the
 * text into a TJsonNode tree and finds the expected array, through findArrayReply or a direct
 * lookup. It then converts each element with helpers that throw TConversionError on a missing or
 * unreadable member. The reader catches that, stores the message in LastError, reports it silently
 * and returns result 4. Positions travel in metres and are held as whole millimetres. Heatmap
 * reading is split into Read, which touches no heatmap, and TakeReading, which swaps the result
 * in, so the reading can happen away from the main thread.
 */
#include "nukPitchRepair.h"

#include "nukCrashReport.h"
#include "nukJSONUtils.h"
#include "nukJsonNode.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

// A value of a pitch-repair record that cannot be read. Its message reaches
// LastError and the crash log, so it names the member.
class TConversionError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Every conversion failure ends here, so each reader needs only one catch for std::exception. The
// message passes through what() as UTF-8 and is turned back into a QString by the reader that
// catches it.
[[noreturn]] void fail(const QString &message)
{
    throw TConversionError(message.toStdString());
}

// Wraps a member name in double quotes for error messages: eventId becomes "eventId".
QString quoted(QStringView key)
{
    return QLatin1Char('"') + key.toString() + QLatin1Char('"');
}

// Throws only when the member is absent. A member present with null is returned, and the
// converters below then reject it as no integer, number or text.
const TJsonNode &required(const TJsonNode &object, QStringView key)
{
    const TJsonNode *node = object.find(key);
    if (!node)
        fail(QStringLiteral("Required member %1 not found").arg(quoted(key)));
    return *node;
}

// A JSON number or a string, parsed from its text as floating; true, false, null, objects and
// arrays give no value.
std::optional<double> numberOf(const TJsonNode &node)
{
    if (!node.isNumber() && !node.isString())
        return std::nullopt;
    return StrToFloatOpt(node.text());
}

// A JSON number or a string of digits. A number written with a fraction or an
// exponent is accepted when its value is whole.
std::optional<int> intOf(const TJsonNode &node)
{
    // A string goes straight to the integer parser, without the whole-value fallback used for
    // numbers below.
    if (node.isString())
        return StrToIntOpt(node.text());
    if (!node.isNumber())
        return std::nullopt;
    // Plain integer text such as 42 is taken as it is.
    if (const auto v = StrToIntOpt(node.text()))
        return v;
    // Otherwise the number is read as floating and must be whole and within int: 3e2 gives 300,
    // while 2.5 or 3e10 give no value.
    const auto d = StrToFloatOpt(node.text());
    if (!d || *d != std::trunc(*d) || *d < std::numeric_limits<int>::min()
        || *d > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*d);
}

// Turns a missing value into an exception that names the member and shows the offending JSON.
int toInt(const TJsonNode &node, QStringView key)
{
    const auto v = intOf(node);
    if (!v)
        fail(QStringLiteral("Member %1 is no integer: %2").arg(quoted(key), node.toJson()));
    return *v;
}

double toFloat(const TJsonNode &node, QStringView key)
{
    const auto v = numberOf(node);
    if (!v)
        fail(QStringLiteral("Member %1 is no number: %2").arg(quoted(key), node.toJson()));
    return *v;
}

// Numbers are accepted as text too, so an id sent as 17 reads as its text.
QString toText(const TJsonNode &node, QStringView key)
{
    if (!node.isString() && !node.isNumber())
        fail(QStringLiteral("Member %1 is no text: %2").arg(quoted(key), node.toJson()));
    return node.text();
}

// Metres to whole millimetres, halves to even.
int metresToMM(const TJsonNode &node, QStringView key)
{
    // 12.3456 m gives 12345.6, which is rounded to 12346 mm.
    const double mm = std::nearbyint(toFloat(node, key) * 1000.0);
    // Written as a negated in-range test, so NaN, for which every comparison is false, fails here
    // as well instead of being cast to int.
    if (!(mm >= std::numeric_limits<int>::min() && mm <= std::numeric_limits<int>::max()))
        fail(QStringLiteral("Member %1 is out of range: %2").arg(quoted(key), node.toJson()));
    return int(mm);
}

// Whole metres to millimetres.
int wholeMetresToMM(const TJsonNode &node, QStringView key)
{
    // The product is formed in 64 bits, so an oversized value is reported as out of range instead
    // of overflowing int; 105 becomes 105000.
    const qint64 mm = qint64(toInt(node, key)) * 1000;
    if (mm < std::numeric_limits<int>::min() || mm > std::numeric_limits<int>::max())
        fail(QStringLiteral("Member %1 is out of range: %2").arg(quoted(key), node.toJson()));
    return int(mm);
}

// A number (not 0 is true) or true/false; missing or null is false.
bool optionalFlag(const TJsonNode &object, QStringView key)
{
    const TJsonNode *node = object.find(key);
    if (!node || node->isNull())
        return false;
    if (node->isBool())
        return node->kind() == TJsonNode::Kind::True;
    // Any number that parses counts, fractions included: 0.0 is false, 0.5 and -1 are true.
    // Strings, objects and arrays fall through to the failure.
    if (node->isNumber()) {
        if (const auto v = StrToFloatOpt(node->text()))
            return *v != 0;
    }
    fail(QStringLiteral("Member %1 is no Boolean: %2").arg(quoted(key), node->toJson()));
}

// Lets the element loops reject non-object entries, with the element's 0-based index in the
// message.
const TJsonNode &elementObject(const TJsonNode &element, qsizetype index)
{
    if (!element.isObject())
        fail(QStringLiteral("Element %1 is no object: %2").arg(index).arg(element.toJson()));
    return element;
}

// The text of an error reply's "Code" member: any value, as its text.
QString codeText(const TJsonNode &root)
{
    // Any non-null Code counts, whatever its type. A Code whose text is empty is not treated as an
    // error, because the caller tests isEmpty.
    const TJsonNode *code = root.find(u"Code");
    if (!code || code->isNull())
        return QString();
    return code->text();
}

// Names the reader in the report, so a failure can be traced to where it happened.
void reportReadFailure(const char *where, const QString &message)
{
    nukCrashReport::ReportSilent(QString::fromLatin1(where), message);
}

// A parsed events or heatmap reply: the array to read and the object that
// holds it, which is the wrapper member when the reply has one, else the root.
struct TArrayReply
{
    // Owns the tree when parseArrayReply parsed it. Holder and Array point into that tree, or into
    // the caller's tree for findArrayReply, and live only as long as it does.
    std::unique_ptr<TJsonNode> Root;
    const TJsonNode *Holder = nullptr;
    const TJsonNode *Array = nullptr;
};

// 0 when aRoot holds the array; else the reader's result code (2 an error
// reply's code, 3 no such array) with aError set to its text.
int findArrayReply(const TJsonNode &aRoot, QStringView aWrapper, QStringView aArrayName,
                   TArrayReply &aReply, QString &aError)
{
    // An error reply is recognised before any array lookup, so a reply with both Code and the
    // array reads as result 2.
    const QString code = codeText(aRoot);
    if (!code.isEmpty()) {
        aError = code;
        return 2;
    }
    aReply.Holder = &aRoot;
    // The wrapper member, such as "data" or "heatmap", replaces the root as holder whenever it is
    // present; the array is then sought only in it.
    if (const TJsonNode *wrapper = aRoot.find(aWrapper))
        aReply.Holder = wrapper;
    aReply.Array = aReply.Holder->find(aArrayName);
    // A member of that name that is no array counts as missing.
    if (!aReply.Array || !aReply.Array->isArray()) {
        aError = QStringLiteral("Array object %1 not found in JSON").arg(quoted(aArrayName));
        return 3;
    }
    return 0;
}

// 0 when aText holds the array; else the reader's result code (1 no JSON,
// 2 an error reply's code, 3 no such array) with aError set to its text.
int parseArrayReply(const QString &aText, QStringView aWrapper, QStringView aArrayName,
                    TArrayReply &aReply, QString &aError)
{
    // The tree is kept in aReply so that the pointers returned in it stay valid for the caller.
    aReply.Root = TJsonNode::parse(aText);
    if (!aReply.Root) {
        aError = QStringLiteral("No JSON");
        return 1;
    }
    return findArrayReply(*aReply.Root, aWrapper, aArrayName, aReply, aError);
}

// Revisions of heatmaps, from any thread: no two are the same.
std::uint64_t nextHeatmapRevision()
{
    // Shared by every heatmap and reading. Pre-incrementing from 0 makes 1 the first revision
    // handed out, so a reading's initial 0 never equals a real one.
    static std::atomic<std::uint64_t> revisions{0};
    return ++revisions;
}

} // namespace

// --- TnukJsonTextWriter

QString JsonFloatText(double value)
{
    // Infinities and NaN have no JSON spelling, so they are written as 0.
    if (!std::isfinite(value))
        return QStringLiteral("0");
    // QString::number never uses the locale.
    return QString::number(value, 'g', 15);
}

// Puts a comma before a value when its container already holds one, then marks the container as
// not empty. A value right after a property name skips this, because WritePropertyName did the
// comma. At top level (empty stack) nothing is added. Example: start object, name a, 1, name b, 2
// gives {"a":1,"b":2}.
void TnukJsonTextWriter::beforeValue()
{
    if (FAfterName) {
        FAfterName = false;
        return;
    }
    if (!FHasValue.empty()) {
        if (FHasValue.back())
            FText += QLatin1Char(',');
        FHasValue.back() = true;
    }
}

// The new container counts as a value of its parent; then an empty entry is pushed for its own
// members.
void TnukJsonTextWriter::WriteStartObject()
{
    beforeValue();
    FText += QLatin1Char('{');
    FHasValue.push_back(false);
}

void TnukJsonTextWriter::WriteEndObject()
{
    // Closing pops only this container's entry; the parent's entry already counted it as a value.
    FText += QLatin1Char('}');
    if (!FHasValue.empty())
        FHasValue.pop_back();
}

void TnukJsonTextWriter::WriteStartArray()
{
    beforeValue();
    FText += QLatin1Char('[');
    FHasValue.push_back(false);
}

void TnukJsonTextWriter::WriteEndArray()
{
    FText += QLatin1Char(']');
    if (!FHasValue.empty())
        FHasValue.pop_back();
}

// Handles the comma itself and sets FAfterName, so the value that follows neither adds a second
// comma nor counts twice.
void TnukJsonTextWriter::WritePropertyName(const QString &name)
{
    if (!FHasValue.empty()) {
        if (FHasValue.back())
            FText += QLatin1Char(',');
        FHasValue.back() = true;
    }
    FText += QLatin1Char('"') + JsonEscapeWriter(name) + QLatin1String("\":");
    FAfterName = true;
}

void TnukJsonTextWriter::WriteValue(int value)
{
    beforeValue();
    FText += QString::number(value);
}

void TnukJsonTextWriter::WriteValue(qint64 value)
{
    beforeValue();
    FText += QString::number(value);
}

void TnukJsonTextWriter::WriteValue(double value)
{
    beforeValue();
    FText += JsonFloatText(value);
}

void TnukJsonTextWriter::WriteValue(const QString &value)
{
    beforeValue();
    FText += QLatin1Char('"') + JsonEscapeWriter(value) + QLatin1Char('"');
}

// --- TnukPitchRepairEvents

void TnukPitchRepairEvents::Clear()
{
    // With FLastID reset, the next NewItem(0) hands out id 1.
    FItems.clear();
    FLastID = 0;
}

// Scans every held event for the largest id. The result is 0 when the list is empty or every id is
// 0 or negative, since last starts at 0.
void TnukPitchRepairEvents::recomputeLastID()
{
    // Ids handed out by NewItem(0) must not repeat one still held, whatever
    // became of the read.
    int last = 0;
    for (const auto &event : FItems)
        last = std::max(last, event->EventID());
    FLastID = last;
}

int TnukPitchRepairEvents::ParseJSON(const QString &aText)
{
    FLastError.clear();
    FLastID = 0;
    // The guard runs on every return path, early returns and the catch included, so LastID always
    // matches the events that remain.
    struct LastIDGuard
    {
        TnukPitchRepairEvents *self;
        ~LastIDGuard() { self->recomputeLastID(); }
    } guard{this};

    TArrayReply reply;
    // Results 1 to 3 return here before the list is touched, so the previous events stay and the
    // guard recomputes LastID from them.
    if (const int result = parseArrayReply(aText, u"data", u"items", reply, FLastError))
        return result;
    const TJsonNode *items = reply.Array;

    // The old events are dropped only once the array is known. From here on, a bad element leaves
    // only those read before it.
    FItems.clear();
    try {
        for (qsizetype i = 0; i < items->count(); ++i) {
            const TJsonNode &e = elementObject(items->at(i), i);
            auto event = std::make_unique<TnukPitchRepairEvent>();
            event->SetEventID(toInt(required(e, u"eventId"), u"eventId"));
            event->SetEventTypeID(toInt(required(e, u"eventTypeId"), u"eventTypeId"));
            event->SetEventName(toText(required(e, u"eventName"), u"eventName"));
            event->SetTimeStampMS(toInt(required(e, u"timestampMs"), u"timestampMs"));
            event->SetPartID(toInt(required(e, u"partId"), u"partId"));
            // Positions arrive in metres and are stored in millimetres: 52.5 becomes 52500.
            event->SetPosXmm(metresToMM(required(e, u"positionX"), u"positionX"));
            event->SetPosYmm(metresToMM(required(e, u"positionY"), u"positionY"));
            // The three flags may be absent or null and then read as false.
            event->SetActualDamage(optionalFlag(e, u"actualDamage"));
            event->SetRepaired(optionalFlag(e, u"repaired"));
            event->SetHandled(optionalFlag(e, u"handled"));
            FItems.push_back(std::move(event));
        }
    } catch (const std::exception &e) {
        FLastError = QString::fromStdString(e.what());
        reportReadFailure("TnukPitchRepairEvents.ParseJSON", FLastError);
        return 4;
    }
    return 0;
}

void TnukPitchRepairEvents::WriteJSON(TnukJsonTextWriter &aWriter) const
{
    // total is the number of events in the items array written after it.
    aWriter.WritePropertyName(QStringLiteral("total"));
    aWriter.WriteValue(Count());
    aWriter.WritePropertyName(QStringLiteral("items"));
    aWriter.WriteStartArray();
    for (const auto &event : FItems) {
        aWriter.WriteStartObject();
        aWriter.WritePropertyName(QStringLiteral("eventId"));
        aWriter.WriteValue(event->EventID());
        aWriter.WritePropertyName(QStringLiteral("eventTypeId"));
        aWriter.WriteValue(event->EventTypeID());
        aWriter.WritePropertyName(QStringLiteral("eventName"));
        aWriter.WriteValue(event->EventName());
        aWriter.WritePropertyName(QStringLiteral("timestampMs"));
        aWriter.WriteValue(event->TimeStampMS());
        aWriter.WritePropertyName(QStringLiteral("partId"));
        aWriter.WriteValue(event->PartID());
        aWriter.WritePropertyName(QStringLiteral("positionX"));
        // Millimetres go back to metres, so a read and write keeps a position to the millimetre:
        // 52500 is written as 52.5.
        aWriter.WriteValue(event->PosXmm() / 1000.0);
        aWriter.WritePropertyName(QStringLiteral("positionY"));
        aWriter.WriteValue(event->PosYmm() / 1000.0);
        aWriter.WritePropertyName(QStringLiteral("actualDamage"));
        // Flags are written as 1 or 0, which optionalFlag reads back as numbers.
        aWriter.WriteValue(event->ActualDamage() ? 1 : 0);
        aWriter.WritePropertyName(QStringLiteral("repaired"));
        aWriter.WriteValue(event->Repaired() ? 1 : 0);
        aWriter.WritePropertyName(QStringLiteral("handled"));
        aWriter.WriteValue(event->Handled() ? 1 : 0);
        aWriter.WriteEndObject();
    }
    aWriter.WriteEndArray();
}

QString TnukPitchRepairEvents::ToJSON() const
{
    TnukJsonTextWriter writer;
    // The writer starts with an empty stack, so the outer braces are written here and WriteJSON
    // fills in the members.
    writer.WriteStartObject();
    WriteJSON(writer);
    writer.WriteEndObject();
    return writer.Text();
}

TnukPitchRepairEvent *TnukPitchRepairEvents::EventByID(int anEventID) const
{
    // Id 0 never matches, even when events with id 0 are held.
    if (anEventID == 0)
        return nullptr;
    // Linear search for the first event with the id; with duplicate ids, the later ones are not
    // found.
    for (const auto &event : FItems) {
        if (event->EventID() == anEventID)
            return event.get();
    }
    return nullptr;
}

TnukPitchRepairEvent *TnukPitchRepairEvents::NewItem(int anID)
{
    // Past the largest id there is no next one: refused, so no id is handed
    // out twice and the count never wraps into negative ids.
    if (anID == 0 && FLastID == std::numeric_limits<int>::max())
        return nullptr;
    auto event = std::make_unique<TnukPitchRepairEvent>();
    if (anID != 0) {
        event->SetEventID(anID);
        // An explicit id is not checked against held events. It raises LastID but never lowers it:
        // with LastID 9, NewItem(7) then NewItem(0) gives 10.
        FLastID = std::max(FLastID, anID);
    } else {
        // With LastID 41, the new event gets 42.
        ++FLastID;
        event->SetEventID(FLastID);
    }
    FItems.push_back(std::move(event));
    return FItems.back().get();
}

bool TnukPitchRepairEvents::ReadAddPitchEventReply(const TJsonNode &aValue)
{
    // Cleared, so a message is left only when the result is false.
    FLastError.clear();
    // A missing or null "saved", or one that is no number, counts as 0.
    const TJsonNode *saved = aValue.find(u"saved");
    // A JSON true is no number, so only a non-zero number or numeric string marks the event as
    // saved.
    FLastPostSaved = saved && !saved->isNull() && intOf(*saved).value_or(0) != 0;
    // Not saved means nothing to add, which is still a successful read.
    if (!FLastPostSaved)
        return true;

    // Missing or null reads as 0; any other value must convert to int or the lambda throws.
    // Positions here are taken as millimetres already, unlike the metres of ParseJSON.
    const auto typedInt = [&aValue](QStringView key) {
        const TJsonNode *node = aValue.find(key);
        return (!node || node->isNull()) ? 0 : toInt(*node, key);
    };
    // Unlike optionalFlag, the member must be present, and a non-Boolean must be a whole number: 2
    // is true, while 0.5 and null throw.
    const auto flag = [&aValue](QStringView key) {
        const TJsonNode &node = required(aValue, key);
        if (node.isBool())
            return node.kind() == TJsonNode::Kind::True;
        return toInt(node, key) != 0;
    };
    try {
        // Everything is read before the event is made, so a malformed reply
        // leaves no half-built event behind.
        const int eventId = typedInt(u"eventId");
        const QString name = JSONToStrDef(aValue.find(u"eventName"), QStringLiteral("Manual"));
        const int x = typedInt(u"positionX");
        const int y = typedInt(u"positionY");
        const bool actualDamage = flag(u"actualDamage");
        const bool repaired = flag(u"repaired");
        const bool handled = flag(u"handled");

        // An eventId of 0, a missing member included, lets NewItem assign the next free id.
        TnukPitchRepairEvent *event = NewItem(eventId);
        // NewItem refuses only when LastID is the largest int; the throw sends that case through
        // the same catch.
        if (!event)
            throw std::runtime_error("no pitch event id left for the saved event");
        event->SetEventName(name);
        event->SetPosXmm(x);
        event->SetPosYmm(y);
        event->SetActualDamage(actualDamage);
        event->SetRepaired(repaired);
        event->SetHandled(handled);
    } catch (const std::exception &e) {
        // Reset, so a reply that fails here reads as not saved to the caller.
        FLastPostSaved = false;
        FLastError = QString::fromStdString(e.what());
        return false;
    }
    return true;
}

// --- TnukPitchRepairHeatmap

TnukPitchRepairHeatmap::TnukPitchRepairHeatmap()
    : FRevision(nextHeatmapRevision())
{}

// Each added square takes a fresh revision, so a grid built from the old list sees that it is
// outdated.
TnukPitchRepairHeatmapIntensity *TnukPitchRepairHeatmap::Add(int aXinMM, int aYinMM,
                                                             double anIntensity)
{
    auto square = std::make_unique<TnukPitchRepairHeatmapIntensity>();
    square->SetXinMM(aXinMM);
    square->SetYinMM(aYinMM);
    square->SetIntensity(anIntensity);
    FHeatmap.push_back(std::move(square));
    FRevision = nextHeatmapRevision();
    return FHeatmap.back().get();
}

// DataReceived drops with the squares; the field size and part stay.
void TnukPitchRepairHeatmap::Clear()
{
    FHeatmap.clear();
    FDataReceived = false;
    FRevision = nextHeatmapRevision();
}

void TnukPitchRepairHeatmap::SetFieldSizeXmm(int value)
{
    // Setting the same size keeps the revision, so grids built from it are not made stale for
    // nothing.
    if (value == FFieldSizeXmm)
        return;
    FFieldSizeXmm = value;
    FRevision = nextHeatmapRevision();
}

void TnukPitchRepairHeatmap::SetFieldSizeYmm(int value)
{
    if (value == FFieldSizeYmm)
        return;
    FFieldSizeYmm = value;
    FRevision = nextHeatmapRevision();
}

int TnukPitchRepairHeatmap::ParseJSON(const QString &aText)
{
    // Parses and reads in place: the same path a pool thread takes in two steps with Read and
    // TakeReading.
    const std::unique_ptr<TJsonNode> root = TJsonNode::parse(aText);
    if (!root) {
        FLastError = QStringLiteral("No JSON");
        // After a failed read a partial map must not be served as received.
        FDataReceived = false;
        return 1;
    }
    TnukPitchRepairHeatmapReading reading = Read(*root);
    return TakeReading(reading);
}

qsizetype TnukPitchRepairHeatmap::SquaresIn(const TJsonNode &aRoot)
{
    TArrayReply reply;
    QString error;
    // Runs the same lookup as Read and gives 0 for any reply Read takes no squares from. The count
    // is of array elements, whether or not they later convert.
    return findArrayReply(aRoot, u"heatmap", u"blocks", reply, error) == 0 ? reply.Array->count()
                                                                           : 0;
}

TnukPitchRepairHeatmapReading TnukPitchRepairHeatmap::Read(const TJsonNode &aRoot)
{
    // Works only on its argument and the atomic revision counter, so no heatmap state is touched
    // here.
    TnukPitchRepairHeatmapReading r;
    TArrayReply reply;
    r.FResult = findArrayReply(aRoot, u"heatmap", u"blocks", reply, r.FError);
    // Without the array, FBlocksFound stays false, and TakeReading then changes only LastError and
    // DataReceived.
    if (r.FResult != 0)
        return r;
    const TJsonNode *node = reply.Holder;
    const TJsonNode *blocks = reply.Array;

    // From here on the heatmap taking this over holds what is read, whatever
    // follows.
    r.FBlocksFound = true;
    // Drawn now, so even a reading that fails part-way brings a new revision to the heatmap that
    // takes it over.
    r.FRevision = nextHeatmapRevision();
    try {
        // Sizes arrive in whole metres: 105 becomes 105000 mm, while 105.5 fails as no integer.
        const int sizeX = wholeMetresToMM(required(*node, u"fieldSizeXM"), u"fieldSizeXM");
        const int sizeY = wholeMetresToMM(required(*node, u"fieldSizeYM"), u"fieldSizeYM");
        const int partId = toInt(required(*node, u"partId"), u"partId");
        // Assigned only after all three convert, so SizesRead never goes with a half-read set.
        r.FFieldSizeXmm = sizeX;
        r.FFieldSizeYmm = sizeY;
        r.FPartID = partId;
        r.FSizesRead = true;
        // Memory for every element is reserved up front, before any element is checked.
        r.FSquares.reserve(size_t(blocks->count()));
        for (qsizetype i = 0; i < blocks->count(); ++i) {
            const TJsonNode &b = elementObject(blocks->at(i), i);
            // x and y are the square's corner, converted from metres to millimetres.
            const int x = metresToMM(required(b, u"x"), u"x");
            const int y = metresToMM(required(b, u"y"), u"y");
            const double intensity = toFloat(required(b, u"intensity"), u"intensity");
            auto square = std::make_unique<TnukPitchRepairHeatmapIntensity>();
            square->SetXinMM(x);
            square->SetYinMM(y);
            square->SetIntensity(intensity);
            r.FSquares.push_back(std::move(square));
        }
    } catch (const std::exception &e) {
        r.FError = QString::fromStdString(e.what());
        reportReadFailure("TnukPitchRepairHeatmap.ParseJSON", r.FError);
        r.FResult = 4;
    }
    return r;
}

int TnukPitchRepairHeatmap::TakeReading(TnukPitchRepairHeatmapReading &aReading)
{
    // LastError and DataReceived follow every reading, failed ones too; DataReceived is true only
    // for result 0.
    FLastError = aReading.FError;
    FDataReceived = aReading.FResult == 0;
    // Results 2 and 3 end here and leave the squares, sizes and revision as they were.
    if (!aReading.FBlocksFound)
        return aReading.FResult;
    // Swapping hands the old squares to the reading, so they are freed where the reading is
    // destroyed rather than here.
    FHeatmap.swap(aReading.FSquares);
    // When the failure came before the sizes, the squares are still replaced (by an empty list),
    // but field size and part keep their old values.
    if (aReading.FSizesRead) {
        FFieldSizeXmm = aReading.FFieldSizeXmm;
        FFieldSizeYmm = aReading.FFieldSizeYmm;
        FPartID = aReading.FPartID;
    }
    FRevision = aReading.FRevision;
    // The reading now holds what the heatmap held: it is no reading any more.
    aReading.FBlocksFound = false;
    return aReading.FResult;
}

void TnukPitchRepairHeatmap::WriteJSON(TnukJsonTextWriter &aWriter) const
{
    aWriter.WritePropertyName(QStringLiteral("gridSize"));
    aWriter.WriteValue(Count());
    aWriter.WritePropertyName(QStringLiteral("fieldSizeXM"));
    // Integer division writes whole metres and drops any remainder: 105500 mm is written as 105.
    aWriter.WriteValue(FFieldSizeXmm / 1000);
    aWriter.WritePropertyName(QStringLiteral("fieldSizeYM"));
    aWriter.WriteValue(FFieldSizeYmm / 1000);
    aWriter.WritePropertyName(QStringLiteral("partId"));
    aWriter.WriteValue(FPartID);
    aWriter.WritePropertyName(QStringLiteral("blocks"));
    aWriter.WriteStartArray();
    for (const auto &square : FHeatmap) {
        aWriter.WriteStartObject();
        aWriter.WritePropertyName(QStringLiteral("x"));
        // Corners go back to metres, as they were read.
        aWriter.WriteValue(square->XinMM() / 1000.0);
        aWriter.WritePropertyName(QStringLiteral("y"));
        aWriter.WriteValue(square->YinMM() / 1000.0);
        aWriter.WritePropertyName(QStringLiteral("intensity"));
        aWriter.WriteValue(square->Intensity());
        aWriter.WriteEndObject();
    }
    aWriter.WriteEndArray();
}

QString TnukPitchRepairHeatmap::ToJSON() const
{
    TnukJsonTextWriter writer;
    writer.WriteStartObject();
    WriteJSON(writer);
    writer.WriteEndObject();
    return writer.Text();
}

// --- TnukPitchRepairLiveStreams

namespace {

// An ISO 8601 date-time as UTC calendar values in a day count. A text without
// an offset is taken as UTC already.
TDateTime isoToUTCDateTime(const TJsonNode &node, QStringView key)
{
    // Only strings are accepted; the ISO parser takes milliseconds when they are present.
    if (!node.isString())
        fail(QStringLiteral("Member %1 is no date-time: %2").arg(quoted(key), node.toJson()));
    QDateTime dt = QDateTime::fromString(node.text(), Qt::ISODateWithMs);
    if (!dt.isValid())
        fail(QStringLiteral("Member %1 is no date-time: %2").arg(quoted(key), node.toJson()));
    // A time without an offset parses as local time; giving it the UTC zone keeps its clock values
    // instead of shifting them by the machine's offset.
    if (dt.timeSpec() == Qt::LocalTime)
        dt.setTimeZone(QTimeZone::utc());
    // A text with an offset, such as 20:00+02:00, is shifted here to 18:00 UTC.
    dt = dt.toUTC();
    const QDate d = dt.date();
    const QTime t = dt.time();
    const auto value = TryEncodeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(),
                                         t.second(), t.msec());
    // A date the encoder cannot hold fails as out of range instead of storing a wrong day count.
    if (!value)
        fail(QStringLiteral("Member %1 is out of range: %2").arg(quoted(key), node.toJson()));
    return *value;
}

QString teamName(const TJsonNode &object, QStringView key)
{
    // A missing or null team gives an empty name; a team that is present must be an object with a
    // text name.
    const TJsonNode *team = object.find(key);
    if (!team || team->isNull())
        return QString();
    if (!team->isObject())
        fail(QStringLiteral("Member %1 is no object: %2").arg(quoted(key), team->toJson()));
    return toText(required(*team, u"name"), u"name");
}

} // namespace

int TnukPitchRepairLiveStreams::ParseJSON(const QString &aText)
{
    // Both are reset first, so every return leaves only what this reply gave.
    FLastError.clear();
    FLiveStreams.clear();

    const auto root = TJsonNode::parse(aText);
    // Unparsable text returns 1 and leaves LastError empty.
    if (!root)
        return 1;
    // Malformed cloud replies end as a result code: an exception would reach
    // the dialog on the main thread.
    if (!root->isObject()) {
        FLastError = QStringLiteral("JSON reply is no object");
        return 4;
    }
    const TJsonNode *items = root->find(u"items");
    if (!items || !items->isArray()) {
        // The reply's error member, if there is one, becomes LastError.
        FLastError = JSONToStrDef(root->find(u"error"), QString());
        return 2;
    }
    try {
        for (qsizetype i = 0; i < items->count(); ++i) {
            const TJsonNode &e = elementObject(items->at(i), i);
            auto stream = std::make_unique<TnukPitchRepairLiveStream>();
            const TJsonNode *id = e.find(u"dataSetId");
            // A missing or null dataSetId gives an empty id instead of a failure; a numeric id is
            // taken as text.
            stream->SetDataSetID((!id || id->isNull()) ? QString() : toText(*id, u"dataSetId"));
            stream->SetHomeTeam(teamName(e, u"homeTeam"));
            stream->SetAwayTeam(teamName(e, u"awayTeam"));
            // kickOffDate is required and is stored in UTC.
            stream->SetKickOffDate(isoToUTCDateTime(required(e, u"kickOffDate"), u"kickOffDate"));
            stream->SetIsLive(optionalFlag(e, u"isLive"));
            FLiveStreams.push_back(std::move(stream));
        }
    } catch (const std::exception &e) {
        FLastError = QString::fromStdString(e.what());
        reportReadFailure("TnukPitchRepairLiveStreams.ParseJSON", FLastError);
        return 4;
    }
    // An items array with no elements reads as 2, the same result as a missing one.
    return FLiveStreams.empty() ? 2 : 0;
}

void TnukPitchRepairLiveStreams::Sort()
{
    // Descending by kick-off, newest first. std::sort is not stable, so streams with equal
    // kick-off may change places.
    std::sort(FLiveStreams.begin(), FLiveStreams.end(),
              [](const auto &a, const auto &b) { return a->KickOffDate() > b->KickOffDate(); });
}
