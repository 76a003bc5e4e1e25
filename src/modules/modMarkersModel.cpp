/*
 * Builds the rows of the exercise grid and the marker grid and serves them to views through two Qt
 * table models. PreparedExerciseRows turns the prepared list into placeholder rows, and
 * MergeExercises then folds the data set's exercises into them, so it must run after
 * PreparedExerciseRows. TmodExercisesModel::SetExercises sorts the merged exercises and flattens
 * each into an exercise row, an optional remark row and its part rows. MarkerRows pairs each
 * marker event with the event it follows. Both models replace their rows in place through
 * ReplaceRows, so views keep their position.
 */
#include "modMarkersModel.h"

#include "nukDataSetInfo.h"
#include "nukEventInfo.h"
#include "nukModuleBaseFrame.h"

#include <QColor>
#include <QHash>

#include <deque>

namespace {

// Row colours of the exercise grid, as $00BBGGRR values.
constexpr quint32 kStyleEven = 0xE5FCDC;
constexpr quint32 kStyleOdd = 0xFFF4DF;

// The low byte becomes red, the next byte green and the third blue; the top byte is ignored.
QColor BGRColor(quint32 aValue)
{
    return QColor(int(aValue & 0xFF), int((aValue >> 8) & 0xFF), int((aValue >> 16) & 0xFF));
}

// Lower-cases the GUID so that hash lookups match regardless of case, the same way SameGUID
// compares.
QString GUIDKey(const QString &aGUID)
{
    return aGUID.toLower();
}

// Copies the name and duration of every reported part into the cell of the same index. Placeholder
// parts beyond the reported count keep their "Part n" name and empty times, and the cell's ID is
// left as it was.
void FillParts(TmodMarkersExercise &aRow, const TnukExerciseInfo &anExercise)
{
    // Never shrinks: placeholders of a prepared exercise stay behind the real parts.
    if (int(aRow.Parts.size()) < anExercise.PartCount())
        aRow.Parts.resize(size_t(anExercise.PartCount()));
    for (int k = 0; k < anExercise.PartCount(); ++k) {
        const TnukExercisePartData *part = anExercise.GetPart(k);
        TmodMarkersPart &cell = aRow.Parts[size_t(k)];
        cell.Name = part->PartName();
        cell.DurationMS = part->DurationInMS();
        // A rest time is taken only once the part has an end time or a positive rest. Otherwise
        // the cell keeps its earlier value, which for a fresh cell is an empty variant shown as a
        // blank.
        if (part->EndTimeInMS() != 0 || part->RestTimeInMS() >= 1)
            cell.RestTimeMS = part->RestTimeInMS();
    }
}

} // namespace

// Below an hour the minutes are not padded: 5000 ms gives "0:05" and 75000 ms gives "1:15".
// 3725000 ms is 3725 s and gives "1:02:05". A value that is invalid, not a number or negative
// gives an empty text.
QString MarkersTimeText(const QVariant &aValue)
{
    bool ok = false;
    const qint64 ms = aValue.isValid() ? aValue.toLongLong(&ok) : -1;
    if (!ok || ms < 0)
        return QString();
    const qint64 seconds = ms / 1000;
    const QLatin1Char zero('0');
    if (ms < 3600000)
        return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, zero);
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg((seconds / 60) % 60, 2, 10, zero)
        .arg(seconds % 60, 2, 10, zero);
}

bool SameGUID(const QString &aLeft, const QString &aRight)
{
    return aLeft.compare(aRight, Qt::CaseInsensitive) == 0;
}

// Part IDs run from 1 to n. A sorting of kUnbegunSorting plus the list index places these rows
// after every begun exercise, in prepared-list order.
std::vector<TmodMarkersExercise> PreparedExerciseRows(const TnukPreparedExerciseInfo &aPrepared,
                                                      QStringList &aChoices)
{
    std::vector<TmodMarkersExercise> rows;
    for (int i = 0; i < aPrepared.Count(); ++i) {
        const TnukPreparedExercise *prepared = aPrepared.GetItem(i);
        if (prepared->Parts() <= 0) {
            aChoices << prepared->Description();
            continue;
        }
        TmodMarkersExercise row;
        row.Name = prepared->Description();
        row.Sorting = i + kUnbegunSorting;
        for (int j = 1; j <= prepared->Parts(); ++j)
            row.Parts.push_back({j, QStringLiteral("Part ") + QString::number(j), {}, {}});
        rows.push_back(std::move(row));
    }
    return rows;
}

void MergeExercises(std::vector<TmodMarkersExercise> &aRows, const TnukDataSetInfo &aDataSet)
{
    // The first row of each GUID, and per name the rows still without GUID,
    // in row order.
    QHash<QString, int> byGUID;
    QHash<QString, std::deque<int>> byName;
    // Only rows without a GUID are queued by name. Of several rows sharing a GUID, only the first
    // is indexed, so later duplicates are never updated.
    for (int r = 0; r < int(aRows.size()); ++r) {
        const TmodMarkersExercise &row = aRows[size_t(r)];
        if (row.GUID.isEmpty())
            byName[row.Name].push_back(r);
        else if (!byGUID.contains(GUIDKey(row.GUID)))
            byGUID.insert(GUIDKey(row.GUID), r);
    }
    for (int i = 0; i < aDataSet.ExerciseInfoCount(); ++i) {
        const TnukExerciseInfo *exercise = aDataSet.GetExerciseInfo(i);
        const QString key = GUIDKey(exercise->GUID());
        // An exercise with an empty GUID skips the GUID lookup and can only match by name.
        int r = key.isEmpty() ? -1 : byGUID.value(key, -1);
        if (r < 0) {
            // A row of that name that already has a GUID is passed over.
            auto it = byName.find(exercise->ExerciseName());
            // Popping the front consumes the match, so two data-set exercises of the same name
            // fill two different GUID-less rows in row order instead of both landing on the first.
            if (it != byName.end() && !it->empty()) {
                r = it->front();
                it->pop_front();
            }
        }
        // A new row is not queued by name, so a later exercise of the same name without a GUID
        // match gets another new row.
        if (r < 0) {
            r = int(aRows.size());
            aRows.emplace_back();
            aRows.back().Name = exercise->ExerciseName();
        }
        // Registering the key lets a later data-set exercise with the same GUID update this row
        // instead of adding one.
        if (!key.isEmpty() && !byGUID.contains(key))
            byGUID.insert(key, r);
        TmodMarkersExercise &row = aRows[size_t(r)];
        row.GUID = exercise->GUID();
        row.ID = exercise->ID();
        row.Visible = exercise->Visible();
        row.Remark = exercise->Remark();
        // An unbegun exercise at data-set index 2 gets kUnbegunSorting + 2. This can tie with
        // prepared row 2, and the stable sort in SetExercises then keeps their vector order.
        row.Sorting = exercise->BeginTimeInMS() != 0 ? qint64(exercise->BeginTimeInMS())
                                                     : i + kUnbegunSorting;
        FillParts(row, *exercise);
    }
}

// The caller's event list is sorted in place. A marker at 90000 ms after a part event at 60000 ms
// named "Warm-up" gets part "Warm-up" and part time 30000, shown as "0:30". Before any part event
// the start is 0, so the part time equals the time stamp.
std::vector<TmodMarkerRow> MarkerRows(TnukEventInfo &anEvents)
{
    std::vector<TmodMarkerRow> rows;
    QString partName = TnukBaseModuleFrame::TranslateText(QStringLiteral("Begin dataset"));
    int partStart = 0;
    anEvents.SortOnTime();
    for (int i = 0; i < anEvents.DataCount(); ++i) {
        const TnukEventData *event = anEvents.GetData(i);
        if (event->EventType() == evtMarker) {
            rows.push_back({event->Symbol(), event->Description(), event->BeginTimeMS(), partName,
                            event->BeginTimeMS() - partStart});
        } else {
            partStart = event->BeginTimeMS();
            partName = event->Description();
        }
    }
    return rows;
}

// The inclusive ranges hold 7+5+5+5+5+6 = 33 numbers and cover 0 to 32 once each; only their order
// differs from counting.
std::vector<int> MarkerSymbolItems()
{
    std::vector<int> items;
    for (const auto &[first, last] : {std::pair{26, 32}, std::pair{0, 4}, std::pair{10, 14},
                                      std::pair{5, 9}, std::pair{15, 19}, std::pair{20, 25}}) {
        for (int s = first; s <= last; ++s)
            items.push_back(s);
    }
    return items;
}

// --- TmodExercisesModel -----------------------------------------------------

int TmodExercisesModel::rowCount(const QModelIndex &aParent) const
{
    return aParent.isValid() ? 0 : int(FRows.size());
}

int TmodExercisesModel::columnCount(const QModelIndex &aParent) const
{
    return aParent.isValid() ? 0 : ecColumnCount;
}

// The three roles checked first apply to every kind of row. The background alternates per
// exercise, not per grid row, so an exercise's remark and part rows share its colour.
QVariant TmodExercisesModel::data(const QModelIndex &anIndex, int aRole) const
{
    if (!checkIndex(anIndex, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const TRow &row = FRows[size_t(anIndex.row())];
    const TmodMarkersExercise &exercise = FExercises[size_t(row.Exercise)];
    const int column = anIndex.column();
    if (aRole == IsPartRole)
        return row.Part >= 0;
    if (aRole == IsRemarkRole)
        return row.Part == RemarkRow;
    if (aRole == Qt::BackgroundRole)
        return BGRColor(row.Exercise % 2 == 1 ? kStyleOdd : kStyleEven);
    // The remark text appears only in the name cell; the grid spans that cell across the row.
    if (row.Part == RemarkRow) {
        switch (aRole) {
        case Qt::DisplayRole:
        case RemarkRole: return column == ecName ? QVariant(exercise.Remark) : QVariant();
        case Qt::TextAlignmentRole: return QVariant(Qt::AlignLeft | Qt::AlignTop);
        default: return {};
        }
    }
    // Part rows reuse the start and stop columns for their duration and rest time.
    if (row.Part >= 0) {
        const TmodMarkersPart &part = exercise.Parts[size_t(row.Part)];
        switch (aRole) {
        case Qt::DisplayRole:
            if (column == ecName)
                return part.Name;
            if (column == ecStart)
                return MarkersTimeText(part.DurationMS);
            if (column == ecStop)
                return MarkersTimeText(part.RestTimeMS);
            return {};
        case Qt::TextAlignmentRole:
            return column == ecName ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                    : QVariant(Qt::AlignRight | Qt::AlignVCenter);
        default: return {};
        }
    }
    switch (aRole) {
    case Qt::DisplayRole: return column == ecName ? QVariant(exercise.Name) : QVariant();
    case RemarkRole: return exercise.Remark;
    case Qt::CheckStateRole:
        if (column == ecVisible)
            return exercise.Visible ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::DecorationRole:
        if (column == ecRemark)
            return FRemarkIcon;
        if (column == ecStart)
            return FStartIcon;
        if (column == ecStop)
            return FStopIcon;
        return {};
    // The remark is HTML-escaped because tooltips may render rich text; this way it shows as
    // typed.
    case Qt::ToolTipRole:
        if (column == ecName && !exercise.Remark.isEmpty())
            return exercise.Remark.toHtmlEscaped();
        return {};
    default: return {};
    }
}

QVariant TmodExercisesModel::headerData(int aSection, Qt::Orientation anOrientation,
                                        int aRole) const
{
    if (anOrientation != Qt::Horizontal || aRole != Qt::DisplayRole)
        return {};
    switch (aSection) {
    case ecName: return QStringLiteral("Exercise");
    case ecVisible: return QStringLiteral("Visible");
    case ecRemark: return QStringLiteral("Remark");
    case ecStart: return QStringLiteral("Duration");
    case ecStop: return QStringLiteral("Rest time");
    default: return {};
    }
}

// Only the "Visible" cell of an exercise row can be checked; part and remark rows have no switch.
Qt::ItemFlags TmodExercisesModel::flags(const QModelIndex &anIndex) const
{
    if (!anIndex.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (anIndex.column() == ecVisible && FRows[size_t(anIndex.row())].Part == ExerciseRow)
        result |= Qt::ItemIsUserCheckable;
    return result;
}

// Returns true without signalling when the value is unchanged, so VisibleToggled fires only on a
// real change. It is refused for part and remark rows.
bool TmodExercisesModel::setData(const QModelIndex &anIndex, const QVariant &aValue, int aRole)
{
    if (aRole != Qt::CheckStateRole || anIndex.column() != ecVisible
        || !checkIndex(anIndex, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    const TRow &row = FRows[size_t(anIndex.row())];
    if (row.Part != ExerciseRow)
        return false;
    // Only Qt::Checked counts as visible; a partial check state reads as hidden.
    const bool visible = aValue.toInt() == Qt::Checked;
    TmodMarkersExercise &exercise = FExercises[size_t(row.Exercise)];
    if (exercise.Visible == visible)
        return true;
    exercise.Visible = visible;
    Q_EMIT dataChanged(anIndex, anIndex, {Qt::CheckStateRole});
    Q_EMIT VisibleToggled(row.Exercise, visible);
    return true;
}

// The refreshed range runs from the remark column to the stop column, which relies on ecRemark,
// ecStart and ecStop being adjacent in that order.
void TmodExercisesModel::SetButtonIcons(const QIcon &aRemark, const QIcon &aStart,
                                        const QIcon &aStop)
{
    FRemarkIcon = aRemark;
    FStartIcon = aStart;
    FStopIcon = aStop;
    if (!FRows.empty())
        Q_EMIT dataChanged(index(0, ecRemark), index(rowCount() - 1, ecStop), {Qt::DecorationRole});
}

// An exercise A with a remark and two parts, followed by B with neither, gives rows A, A-remark,
// A-part0, A-part1, B and first rows {0, 4}. Exercise indices refer to the sorted order, so the
// indices in VisibleToggled and ExerciseOfRow are positions in Exercises(), not in the caller's
// vector.
void TmodExercisesModel::SetExercises(std::vector<TmodMarkersExercise> aExercises)
{
    std::stable_sort(aExercises.begin(), aExercises.end(),
                     [](const TmodMarkersExercise &a, const TmodMarkersExercise &b) {
                         return a.Sorting < b.Sorting;
                     });
    std::vector<TRow> rows;
    std::vector<int> firstRows;
    for (int e = 0; e < int(aExercises.size()); ++e) {
        firstRows.push_back(int(rows.size()));
        rows.push_back({e, ExerciseRow});
        if (!aExercises[size_t(e)].Remark.isEmpty())
            rows.push_back({e, RemarkRow});
        for (int p = 0; p < int(aExercises[size_t(e)].Parts.size()); ++p)
            rows.push_back({e, p});
    }
    // The exercises and first rows are switched after surplus rows are removed and before any row
    // is announced as changed or inserted. This keeps data() from reading new rows against old
    // exercises.
    ReplaceRows(FRows, std::move(rows), [&] {
        FExercises = std::move(aExercises);
        FFirstRow = std::move(firstRows);
    });
    // Emitted after the replacement so that listeners can redo the remark spans against the new
    // rows.
    Q_EMIT RowsReplaced();
}

bool TmodExercisesModel::IsRemarkRow(int aRow) const
{
    return aRow >= 0 && aRow < int(FRows.size()) && FRows[size_t(aRow)].Part == RemarkRow;
}

int TmodExercisesModel::ExerciseOfRow(int aRow) const
{
    return aRow >= 0 && aRow < int(FRows.size()) ? FRows[size_t(aRow)].Exercise : -1;
}

// Returns the exercise's own row, not its remark or part rows; -1 outside the range.
int TmodExercisesModel::RowOfExercise(int anExercise) const
{
    return anExercise >= 0 && anExercise < int(FFirstRow.size()) ? FFirstRow[size_t(anExercise)]
                                                                 : -1;
}

// No change is signalled because the GUID is shown in no column.
void TmodExercisesModel::SetExerciseGUID(int anExercise, const QString &aGUID)
{
    if (anExercise >= 0 && anExercise < int(FExercises.size()))
        FExercises[size_t(anExercise)].GUID = aGUID;
}

// --- TmodMarkersModel -------------------------------------------------------

int TmodMarkersModel::rowCount(const QModelIndex &aParent) const
{
    return aParent.isValid() ? 0 : int(FMarkers.size());
}

int TmodMarkersModel::columnCount(const QModelIndex &aParent) const
{
    return aParent.isValid() ? 0 : mcColumnCount;
}

QVariant TmodMarkersModel::data(const QModelIndex &anIndex, int aRole) const
{
    if (!checkIndex(anIndex, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const TmodMarkerRow &marker = FMarkers[size_t(anIndex.row())];
    const int column = anIndex.column();
    switch (aRole) {
    case Qt::DisplayRole:
        switch (column) {
        case mcName: return marker.Name;
        case mcTime: return MarkersTimeText(marker.TimeMS);
        case mcPart: return marker.Part;
        case mcPartTime: return MarkersTimeText(marker.PartTimeMS);
        default: return {};
        }
    case SymbolRole: return column == mcSymbol ? QVariant(marker.Symbol) : QVariant();
    case Qt::DecorationRole:
        // Symbols past the icon list, and gaps filled with null icons, give no picture.
        if (column == mcSymbol && marker.Symbol >= 0 && marker.Symbol < int(FSymbolIcons.size()))
            return FSymbolIcons[size_t(marker.Symbol)];
        return {};
    case Qt::TextAlignmentRole:
        if (column == mcSymbol)
            return Qt::AlignCenter;
        if (column == mcTime || column == mcPartTime)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    default: return {};
    }
}

QVariant TmodMarkersModel::headerData(int aSection, Qt::Orientation anOrientation, int aRole) const
{
    if (anOrientation != Qt::Horizontal || aRole != Qt::DisplayRole)
        return {};
    switch (aSection) {
    case mcSymbol: return QStringLiteral("Symbol");
    case mcName: return QStringLiteral("Marker");
    case mcTime: return QStringLiteral("Timestamp");
    case mcPart: return QStringLiteral("Part");
    case mcPartTime: return QStringLiteral("Parttime");
    default: return {};
    }
}

Qt::ItemFlags TmodMarkersModel::flags(const QModelIndex &anIndex) const
{
    return anIndex.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// Symbols and icons are paired by position, stopping at the shorter list; negative symbols are
// skipped. The icon vector is sparse and sized to the highest symbol, and a repeated symbol keeps
// its last icon. Earlier icons are dropped first.
void TmodMarkersModel::SetSymbols(const std::vector<int> &aSymbols,
                                  const std::vector<QIcon> &anIcons)
{
    FSymbolIcons.clear();
    for (size_t i = 0; i < aSymbols.size() && i < anIcons.size(); ++i) {
        const int symbol = aSymbols[i];
        if (symbol < 0)
            continue;
        if (int(FSymbolIcons.size()) <= symbol)
            FSymbolIcons.resize(size_t(symbol) + 1);
        FSymbolIcons[size_t(symbol)] = anIcons[i];
    }
    if (!FMarkers.empty())
        Q_EMIT dataChanged(index(0, mcSymbol), index(rowCount() - 1, mcSymbol),
                           {Qt::DecorationRole});
}

// Marker rows carry all their own content, so nothing needs switching between removal and
// insertion.
void TmodMarkersModel::SetMarkers(std::vector<TmodMarkerRow> aMarkers)
{
    ReplaceRows(FMarkers, std::move(aMarkers), [] {});
}
