/*
 * Builds a two-level table of every athlete's values per exercise part, with the part averages in
 * row 0, and a proxy that filters and sorts it. FillFromDataSet drives each refresh: it adds
 * exercise root bands and part bands as the data set grows, converts and writes cell values, then
 * sends the collected changes. Each part band has a Time band, and below that a Rest band that
 * owns the part's value columns. Cell writes go through MarkChanged into per-row column ranges.
 * FlushChanges turns these into one dataChanged per row. RebuildSpans must follow every column
 * change, because the band spans are derived from the column list.
 */
#include "modExerciseInfoModel.h"

#include "modOverviewModel.h"
#include "nukPlayers.h"
#include "nukTabletConfig.h"
#include "nukUtils.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// NaN marks a cell with no value: it is displayed as empty text, gets no background and sorts
// before every number.
constexpr double kEmpty = std::numeric_limits<double>::quiet_NaN();

// Picked by ExerciseInfoPartColor, so part numbers 0 and 6 share a colour.
const std::array<QColor, 6> kPartColors{{
    QColor(0xA5, 0xBA, 0xE2),
    QColor(0xED, 0x7D, 0x31),
    QColor(0xA5, 0xA5, 0xA5),
    QColor(0xFF, 0xC0, 0x00),
    QColor(0x5B, 0x9B, 0xD5),
    QColor(0x70, 0xAD, 0x47),
}};

// Background of a cell outside the deviation band; which of the two is used depends on the
// column's LowRed option (see BackgroundOf).
const QColor kStyleGreen(0x00, 0x9D, 0x00);
const QColor kStyleRed(0xFF, 0x00, 0x00);

// Needed because NaN never equals NaN: without it, writing "empty" into an empty cell would mark
// it changed on every refresh.
bool SameValue(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

const TnukExerciseInfoOptions *Options()
{
    return TabletConfig()->ExerciseInfoOptions();
}

} // namespace

// Negative input counts as 0 and milliseconds are truncated to whole seconds. Hours appear only
// from one hour on and are not padded: 65000 ms gives "01:05", 3725000 ms gives 3725 s, so
// "1:02:05".
QString ExerciseInfoTimeText(qint64 aMilliseconds)
{
    const qint64 seconds = std::max<qint64>(0, aMilliseconds) / 1000;
    const QString minutesAndSeconds = QStringLiteral("%1:%2")
                                          .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                                          .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    if (seconds < 3600)
        return minutesAndSeconds;
    return QString::number(seconds / 3600) + QLatin1Char(':') + minutesAndSeconds;
}

QColor ExerciseInfoPartColor(int aPartNumber)
{
    // The double modulo keeps negative numbers in range: -1 % 6 is -1, plus 6 is 5, and 5 % 6 is
    // 5.
    const int index = ((aPartNumber % 6) + 6) % 6;
    return kPartColors[size_t(index)];
}

int ExerciseInfoDeviation(double aValue, double anAverage, double aDeviation)
{
    const double dev = anAverage * aDeviation / 100;
    if (aValue - (anAverage + dev) > 1)
        return 1;
    if (aValue - (anAverage - dev) < -1)
        return -1;
    return 0;
}

// ---------------------------------------------------------------------------

struct TmodExerciseInfoModel::TBand
{
    // 0 for "Athletes", the exercise ID for root bands, the ExercisePartID for part bands, and
    // TimeBandTag or RestBandTag for the bands below a part.
    int Tag = 0;
    QString Caption;
    bool Visible = true;
    TBand *Parent = nullptr;
    int Level = 0;
    std::vector<TBand *> Children;
    // Holds the first child with each tag; DeleteBand points it at a remaining sibling with the
    // same tag when that child goes.
    QHash<int, TBand *> ChildByTag;
    // Columns covered (own and descendants'), and the band's own ones.
    int First = -1;
    int Last = -1;
    int OwnFirst = -1;
    int OwnCount = 0;
    // Part bands: their number, their "Time: " and "Rest: " bands, and the
    // version of the athlete values shown.
    int PartNumber = -1;
    // Compared with the part's PlayerDataVersion, so a part whose athlete data has not moved is
    // skipped on refresh.
    quint64 SeenVersion = 0;
    TBand *TimeBand = nullptr;
    // The Rest band is a child of the Time band, so the nesting is part, Time, Rest. All of a
    // part's columns belong to its Rest band.
    TBand *RestBand = nullptr;
    // "Rest: " bands: the place of each summary value among the own columns.
    std::array<int, SummaryValueCount> Offset{};
};

// The "Athletes" root is created first and owns the ecFixedCount fixed columns. It stays
// FRoots.front(), which ClearGrid relies on to keep it.
TmodExerciseInfoModel::TmodExerciseInfoModel(QObject *aParent)
    : QAbstractTableModel(aParent)
{
    TBand *athletes = AddRootBand(0, QStringLiteral("Athletes"));
    for (int c = 0; c < ecFixedCount; ++c)
        FColumns.push_back({athletes, soeNone, 0});
    RebuildSpans();
}

TmodExerciseInfoModel::~TmodExerciseInfoModel() = default;

// A flat table: only the invalid root parent has rows, and every row has FColumns.size() cells.
int TmodExerciseInfoModel::rowCount(const QModelIndex &aParent) const
{
    return aParent.isValid() ? 0 : int(FRecords.size());
}

int TmodExerciseInfoModel::columnCount(const QModelIndex &aParent) const
{
    return aParent.isValid() ? 0 : int(FColumns.size());
}

// aIndex indexes FBands (at() throws when it is out of range). The result is a copy, so later band
// changes are not seen through it.
TnukHeaderBand TmodExerciseInfoModel::Band(int aIndex) const
{
    const TBand &b = *FBands.at(size_t(aIndex));
    TnukHeaderBand band;
    band.Level = b.Level;
    band.FirstColumn = b.First;
    band.LastColumn = b.Last;
    band.Tag = b.Tag;
    band.Caption = b.Caption;
    band.Visible = b.Visible;
    band.HasChildBands = !b.Children.empty();
    // Part bands and the bands below them carry the part's number.
    band.UserValue = -1;
    // Walks up to the nearest part band. "Athletes" and exercise bands get -1; Time and Rest bands
    // get their part's number.
    for (const TBand *p = &b; p; p = p->Parent) {
        if (p->PartNumber >= 0) {
            band.UserValue = p->PartNumber;
            break;
        }
    }
    return band;
}

// With a parent tag, the parent is the first band carrying that tag anywhere in FBands; without
// one, only root bands match. Time and Rest tags repeat in every part, so the first match in
// FBands order wins. Returns -1 when nothing matches.
int TmodExerciseInfoModel::BandIndex(int aTag, std::optional<int> aParentTag) const
{
    const TBand *parent = nullptr;
    if (aParentTag) {
        const auto it = std::find_if(FBands.begin(), FBands.end(),
                                     [&](const auto &b) { return b->Tag == *aParentTag; });
        if (it == FBands.end())
            return -1;
        parent = it->get();
    }
    for (size_t i = 0; i < FBands.size(); ++i) {
        const TBand *b = FBands[i].get();
        if (b->Tag == aTag && b->Parent == parent)
            return int(i);
    }
    return -1;
}

// Roots keep their order of creation in FRoots, and AddPartBand places columns by this order.
// FBands owns the band; the returned pointer lives until DeleteBand.
TmodExerciseInfoModel::TBand *TmodExerciseInfoModel::AddRootBand(int aTag, const QString &aCaption)
{
    auto band = std::make_unique<TBand>();
    band->Tag = aTag;
    band->Caption = aCaption;
    TBand *b = band.get();
    FBands.push_back(std::move(band));
    FRoots.push_back(b);
    FBandsChanged = true;
    return b;
}

// The band joins Children even when its tag is already taken, but ChildByTag keeps the earlier
// band for that tag.
TmodExerciseInfoModel::TBand *TmodExerciseInfoModel::AddChildBand(TBand *aParent, int aTag,
                                                                  const QString &aCaption)
{
    auto band = std::make_unique<TBand>();
    band->Tag = aTag;
    band->Caption = aCaption;
    band->Parent = aParent;
    band->Level = aParent->Level + 1;
    TBand *b = band.get();
    FBands.push_back(std::move(band));
    aParent->Children.push_back(b);
    if (!aParent->ChildByTag.contains(aTag))
        aParent->ChildByTag.insert(aTag, b);
    FBandsChanged = true;
    return b;
}

// Numbers the part from FPartsCount, which chooses its colour, and tags the part data with that
// number and the current FGrid generation. Then it inserts one column per visible summary value at
// the end of the exercise's columns, shifting every later column.
TmodExerciseInfoModel::TBand *TmodExerciseInfoModel::AddPartBand(TBand *anExerciseBand,
                                                                 TnukExercisePartData &aPart)
{
    TBand *part = AddChildBand(anExerciseBand, aPart.ExercisePartID(), aPart.PartName());
    part->PartNumber = FPartsCount++;
    part->TimeBand = AddChildBand(part, TimeBandTag, QStringLiteral("Time: "));
    part->RestBand = AddChildBand(part->TimeBand, RestBandTag, QStringLiteral("Rest: "));
    auto grid = std::make_unique<TnukPartGridData>();
    grid->FPartNumber = part->PartNumber;
    grid->FGrid = FGrid;
    aPart.SetTagObject(std::move(grid));

    // Column order follows SummaryValues, filtered by each value's Visible option as it reads at
    // this moment.
    std::vector<TnukSummaryValuesEnum> shown;
    for (const TnukSummaryValuesEnum soe : SummaryValues) {
        if (Options()->GetValue(soe)->Visible())
            shown.push_back(soe);
    }
    part->RestBand->Offset.fill(-1);
    // These record the first and last visible value as of the latest part added.
    if (shown.empty()) {
        FLastColumnSOE = soeNone;
    } else {
        FFirstColumnSOE = shown.front();
        FLastColumnSOE = shown.back();
    }

    // The part's columns follow those of every band up to its exercise.
    int position = 0;
    // The insert point is one past the last column of every root up to and including this
    // exercise. With roots Athletes ending at 4, A ending at 10 and B ending at 15, a new part of
    // A goes in at 11 and B moves to 16 and on. max() passes over roots without columns, whose
    // Last is -1.
    for (const TBand *root : FRoots) {
        position = std::max(position, root->Last + 1);
        if (root == anExerciseBand)
            break;
    }
    // Bands take their width from their columns: with no value shown, one
    // column without a value keeps the part's bands in view.
    const int n = std::max(1, int(shown.size()));
    // All value columns share this width; 0.5 steps round to even, as in SetAddFactor.
    const int width = int(RoundHalfEven(FAddFactor * ValueColumnWidth));
    // FColumns, the record cells and the pending change ranges are all shifted between begin and
    // end, so views see the model only in a consistent state.
    beginInsertColumns(QModelIndex(), position, position + n - 1);
    std::vector<TColumn> columns;
    if (shown.empty())
        columns.push_back({part->RestBand, soeNone, width});
    for (int i = 0; i < int(shown.size()); ++i) {
        part->RestBand->Offset[shown[size_t(i)]] = i;
        columns.push_back({part->RestBand, shown[size_t(i)], width});
    }
    FColumns.insert(FColumns.begin() + position, columns.begin(), columns.end());
    // Keeps every record's Values aligned with FColumns: n empty cells at the same place.
    for (TRecord &record : FRecords)
        record.Values.insert(record.Values.begin() + position, size_t(n), kEmpty);
    // Pending ranges move with their cells: with 3 columns inserted at 11, a range 12..14 becomes
    // 15..17, while a range 8..12 widens to 8..15.
    for (TChanged &changed : FChanged) {
        if (changed.First >= position)
            changed.First += n;
        if (changed.Last >= position)
            changed.Last += n;
    }
    // Must run before endInsertColumns, because views may ask for band spans as soon as they are
    // told.
    RebuildSpans();
    endInsertColumns();
    return part;
}

// Removes a band, its descendants and their columns First..Last, which RebuildSpans keeps as one
// range. With 11..13 removed, a pending range 15..17 becomes 12..14, a range 10..12 shrinks to
// 10..10, and a range 12..13 ends as First 11, Last 10 and is cleared. A band without columns
// (First -1) is only deleted.
void TmodExerciseInfoModel::FreeBandTree(TBand *aBand)
{
    if (aBand->First >= 0) {
        const int first = aBand->First;
        const int last = aBand->Last;
        beginRemoveColumns(QModelIndex(), first, last);
        FColumns.erase(FColumns.begin() + first, FColumns.begin() + last + 1);
        for (TRecord &record : FRecords)
            record.Values.erase(record.Values.begin() + first, record.Values.begin() + last + 1);
        for (TChanged &changed : FChanged) {
            // Changes in the removed range go with it; a wider range is
            // only ever widened, never wrong.
            if (changed.First > last)
                changed.First -= last - first + 1;
            else if (changed.First >= first)
                changed.First = first;
            if (changed.Last > last)
                changed.Last -= last - first + 1;
            else if (changed.Last >= first)
                changed.Last = first - 1;
            if (changed.Last < changed.First)
                changed = {};
        }
        DeleteBand(aBand);
        RebuildSpans();
        endRemoveColumns();
    } else {
        DeleteBand(aBand);
        RebuildSpans();
    }
    FBandsChanged = true;
}

void TmodExerciseInfoModel::DeleteBand(TBand *aBand)
{
    // Depth first: the child bands, then the band itself.
    const std::vector<TBand *> children = aBand->Children;
    // Iterates over a copy, because each recursive call erases the child from aBand->Children.
    for (TBand *child : children)
        DeleteBand(child);
    // Only the band tree is changed here; callers remove the band's columns and call RebuildSpans.
    if (TBand *parent = aBand->Parent) {
        std::erase(parent->Children, aBand);
        if (parent->ChildByTag.value(aBand->Tag) == aBand) {
            parent->ChildByTag.remove(aBand->Tag);
            for (TBand *sibling : parent->Children) {
                if (sibling->Tag == aBand->Tag) {
                    parent->ChildByTag.insert(sibling->Tag, sibling);
                    break;
                }
            }
        }
    } else {
        std::erase(FRoots, aBand);
        if (FExerciseBands.value(aBand->Tag) == aBand)
            FExerciseBands.remove(aBand->Tag);
    }
    // This destroys the band, so aBand must not be used after this line.
    std::erase_if(FBands, [aBand](const std::unique_ptr<TBand> &b) { return b.get() == aBand; });
}

// Resets every span, then walks the columns once. The column's own band records its first column
// and count, and it and each ancestor widen First..Last. If a Rest band owns 11..13, it gets
// OwnFirst 11 and OwnCount 3, and its Time, part and exercise bands span at least 11..13. Bands
// without columns keep -1.
void TmodExerciseInfoModel::RebuildSpans()
{
    for (const auto &band : FBands) {
        band->First = band->Last = band->OwnFirst = -1;
        band->OwnCount = 0;
    }
    for (int c = 0; c < int(FColumns.size()); ++c) {
        TBand *band = FColumns[size_t(c)].Band;
        if (band->OwnFirst < 0)
            band->OwnFirst = c;
        ++band->OwnCount;
        for (TBand *b = band; b; b = b->Parent) {
            b->First = b->First < 0 ? c : std::min(b->First, c);
            b->Last = std::max(b->Last, c);
        }
    }
}

// Only a real change flags the header, so a refresh without news emits no headerDataChanged.
void TmodExerciseInfoModel::SetCaption(TBand *aBand, const QString &aCaption)
{
    if (aBand->Caption == aCaption)
        return;
    aBand->Caption = aCaption;
    FBandsChanged = true;
}

void TmodExerciseInfoModel::ClearGrid()
{
    // Part numbers, and with them the colours, start again from 0.
    FPartsCount = 0;
    // Grid data made before this belongs to bands that are gone.
    ++FGrid;
    // All rows go, the average row included; FillFromDataSet appends it again.
    if (!FRecords.empty()) {
        beginRemoveRows(QModelIndex(), 0, int(FRecords.size()) - 1);
        FRecords.clear();
        FRowOf.clear();
        FChanged.clear();
        endRemoveRows();
    }
    if (int(FColumns.size()) > ecFixedCount) {
        beginRemoveColumns(QModelIndex(), ecFixedCount, int(FColumns.size()) - 1);
        // Columns are cut back to the fixed ones before the roots are deleted, so RebuildSpans
        // meets no column whose band is gone.
        FColumns.resize(ecFixedCount);
        const std::vector<TBand *> roots = FRoots;
        for (TBand *root : roots) {
            // "Athletes" stays front, since only the other roots are erased from FRoots.
            if (root != FRoots.front())
                DeleteBand(root);
        }
        RebuildSpans();
        endRemoveColumns();
    } else {
        const std::vector<TBand *> roots = FRoots;
        for (TBand *root : roots) {
            if (root != FRoots.front())
                DeleteBand(root);
        }
        RebuildSpans();
    }
    FExerciseBands.clear();
    // The header is told directly below, so no second signal is needed at the end of
    // FillFromDataSet.
    FBandsChanged = false;
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, int(FColumns.size()) - 1);
}

// Factors below 1 count as 1. Only the value columns get the new width, and no signal is sent; the
// view reads the widths itself.
void TmodExerciseInfoModel::SetAddFactor(double aScaleFactor)
{
    FAddFactor = aScaleFactor < 1 ? 1 : aScaleFactor;
    const int width = int(RoundHalfEven(FAddFactor * ValueColumnWidth));
    for (int c = ecFixedCount; c < int(FColumns.size()); ++c)
        FColumns[size_t(c)].Width = width;
}

// Runs the whole refresh. The grid is rebuilt when the recording changed, athlete and average
// cells are updated where the part's data version moved, and the pictures are filled in. The
// gathered cell changes and any header change are sent only at the end.
void TmodExerciseInfoModel::FillFromDataSet(TnukDataSetInfo &aSet, const TnukPlayers *aPlayers,
                                            const TIsSelected &aIsSelected,
                                            const QByteArray &aUnknownImage, double aScaleFactor)
{
    FAddFactor = aScaleFactor < 1 ? 1 : aScaleFactor;
    FDataSet = &aSet;
    bool started = FRecords.empty();
    if (aSet.RecordingChanged()) {
        ClearGrid();
        started = true;
    }
    // A fresh grid starts with the average row: TPid 0, selected, always row 0.
    if (started) {
        aSet.SetRecordingChanged(false);
        AppendRow(0, QStringLiteral("Average"), true);
        FPartsCount = 0;
    }
    for (const auto &exercise : aSet.ExercisesInfo()) {
        TnukExerciseInfo &e = *exercise;
        if (e.PartCount() == 0)
            continue;
        // Exercise bands are looked up among the exercise bands only, so an
        // id of 0 is no match for the band "Athletes".
        TBand *band = FExerciseBands.value(e.ID());
        if (!band) {
            band = AddRootBand(e.ID(), e.ExerciseName());
            FExerciseBands.insert(e.ID(), band);
        }
        // A change of visibility alone still makes the header repaint.
        if (band->Visible != e.Visible()) {
            band->Visible = e.Visible();
            FBandsChanged = true;
        }
        // With several parts, a part whose PartID is 0 gets no band, and a band it already has is
        // removed. A single part is shown whatever its PartID is.
        const bool severalParts = e.PartCount() > 1;
        for (const auto &partData : e.Parts()) {
            TnukExercisePartData &p = *partData;
            TBand *part = band->ChildByTag.value(p.ExercisePartID());
            if (part && severalParts && p.PartID() == 0) {
                FreeBandTree(part);
                p.SetTagObject(nullptr);
                part = nullptr;
            } else if (!part && (!severalParts || p.PartID() > 0)) {
                part = AddPartBand(band, p);
            }
            if (!part)
                continue;
            const auto *grid = dynamic_cast<const TnukPartGridData *>(p.TagObject());
            // The grid object is also renewed when it belongs to an earlier FGrid generation, that
            // is, one made before the last ClearGrid.
            if (!grid || grid->FGrid != FGrid) {
                // A part object made again by the reader keeps the band (and
                // the colour) of the part it replaces.
                auto fresh = std::make_unique<TnukPartGridData>();
                fresh->FPartNumber = part->PartNumber;
                fresh->FGrid = FGrid;
                p.SetTagObject(std::move(fresh));
            }
            SetCaption(part->RestBand,
                       QStringLiteral("Rest: ") + ExerciseInfoTimeText(p.RestTimeInMS()));
            SetCaption(part->TimeBand,
                       QStringLiteral("Time: ") + ExerciseInfoTimeText(p.DurationInMS()));
            // Athlete values the table has shown already are not compared
            // again: a refresh without news costs next to nothing.
            if (part->SeenVersion != p.PlayerDataVersion()) {
                for (const auto &player : p.PlayersData()) {
                    if (player)
                        UpdatePlayerRow(part, *player, aIsSelected);
                }
                // Averages are written after every athlete row, and this marks row 0 selected
                // again.
                p.CalculateAverages();
                SetPartAverages(part, p, 0);
                part->SeenVersion = p.PlayerDataVersion();
            } else if (!FRecords.empty()) {
                // Keeps the average row checked even when the part's data did not change.
                SetSelected(0, true);
            }
            p.SetDataChanged(false);
        }
        e.SetDataChanged(false);
    }
    // UpdatePictures runs before FlushChanges so that picture changes go out in the same per-row
    // signals as the values.
    UpdatePictures(aPlayers, aUnknownImage);
    FlushChanges();
    if (FBandsChanged) {
        FBandsChanged = false;
        Q_EMIT headerDataChanged(Qt::Horizontal, 0, int(FColumns.size()) - 1);
    }
}

// FChanged grows in step with FRecords, so a row index is valid in both. FRowOf maps the TPid to
// the new row; a TPid met again maps to the latest row.
int TmodExerciseInfoModel::AppendRow(int aTPid, const QString &aName, bool aSelect)
{
    const int row = int(FRecords.size());
    beginInsertRows(QModelIndex(), row, row);
    TRecord record;
    record.TPid = aTPid;
    record.Name = aName;
    record.Select = aSelect;
    record.Values.assign(FColumns.size(), kEmpty);
    FRecords.push_back(std::move(record));
    FChanged.emplace_back();
    FRowOf.insert(aTPid, row);
    endInsertRows();
    return row;
}

void TmodExerciseInfoModel::UpdatePlayerRow(TBand *aPartBand, const TnukExercisePlayerData &aData,
                                            const TIsSelected &aIsSelected)
{
    // Transponder 0 is the average row's key; such an entry would overwrite
    // the averages.
    if (aData.TpID() == 0)
        return;
    // A row is created on the first sighting of a transponder; its name, selection and PlayerID
    // are set only then.
    int row = RowOfTransponder(aData.TpID());
    if (row < 0) {
        // An empty aIsSelected leaves new rows unselected.
        row = AppendRow(aData.TpID(), aData.Athletename(),
                        aIsSelected && aIsSelected(aData.TpID()));
        FRecords[size_t(row)].PlayerID = aData.PlayerID();
    }
    for (const TnukSummaryValuesEnum soe : SummaryValues) {
        double v = aData.GetValue(soe);
        // Heart-rate time goes from milliseconds to whole minutes: 150000 ms is 2.5 and rounds
        // half-even to 2, 210000 ms is 3.5 and rounds to 4. HMLD is rounded, and the maximum speed
        // is multiplied by 3.6.
        if (soe == soeHIHBTime)
            v = double(RoundHalfEven(v / 60000));
        else if (soe == soeHMLD)
            v = double(RoundHalfEven(v));
        else if (soe == soeSpeedMax)
            v = v * 3.6;
        SetCellValue(aPartBand, row, soe, v);
    }
}

void TmodExerciseInfoModel::UpdatePictures(const TnukPlayers *aPlayers,
                                           const QByteArray &aUnknownImage)
{
    // Looked up again at every refresh while the picture state is unknown.
    for (int row = 1; row < int(FRecords.size()); ++row) {
        TRecord &record = FRecords[size_t(row)];
        if (record.PictureExists != -1)
            continue;
        const TnukPlayer *player = aPlayers ? aPlayers->PlayerByPlayerID(record.PlayerID) : nullptr;
        if (player) {
            if (player->PictureExists() != -1) {
                record.PictureExists = player->PictureExists();
                MarkChanged(row, ecPictureExists);
            }
            // The player's picture is used, or the placeholder bytes when it has none.
            SetImage(row, player->Picture().isEmpty() ? aUnknownImage : player->Picture());
        } else if (record.Image.isEmpty()) {
            SetImage(row, aUnknownImage);
        }
    }
}

// Rows outside the table are ignored. Unlike the athlete cells, the HMLD average is not rounded
// here.
void TmodExerciseInfoModel::SetPartAverages(TBand *aPartBand, const TnukExercisePartData &aPart,
                                            int aRow)
{
    if (aRow < 0 || aRow >= int(FRecords.size()))
        return;
    SetSelected(aRow, true);
    for (const TnukSummaryValuesEnum soe : SummaryValues) {
        double v = aPart.GetAverage(soe);
        if (soe == soeHIHBTime)
            v = double(RoundHalfEven(v / 60000));
        else if (soe == soeSpeedMax)
            v = v * 3.6;
        SetCellValue(aPartBand, aRow, soe, v);
    }
}

// The column is the Rest band's first own column plus the value's offset, so an offset of 2 with
// OwnFirst 11 gives column 13. Values hidden in this part (offset -1), and parts without columns,
// are skipped.
void TmodExerciseInfoModel::SetCellValue(TBand *aPartBand, int aRow, TnukSummaryValuesEnum soe,
                                         double aValue)
{
    const TBand *rest = aPartBand->RestBand;
    if (!rest || rest->OwnFirst < 0 || rest->Offset[soe] < 0)
        return;
    const int column = rest->OwnFirst + rest->Offset[soe];
    double &cell = FRecords[size_t(aRow)].Values[size_t(column)];
    // Unchanged values, an empty cell set to empty included, leave the row's change range alone.
    if (SameValue(cell, aValue))
        return;
    cell = aValue;
    MarkChanged(aRow, column);
}

void TmodExerciseInfoModel::SetImage(int aRow, const QByteArray &aBytes)
{
    TRecord &record = FRecords[size_t(aRow)];
    // Comparing bytes first saves decoding the picture again on every refresh.
    if (record.Image == aBytes)
        return;
    record.Image = aBytes;
    record.Picture = DecodePicture(aBytes);
    MarkChanged(aRow, ecAthleteImage);
}

// Keeps a cache of one entry: the last bytes and their image. A failed read gives a null image,
// which is cached as well. The allocation limit caps the memory the reader may take for one
// picture.
QImage TmodExerciseInfoModel::DecodePicture(const QByteArray &aBytes)
{
    if (aBytes.isEmpty())
        return {};
    // Most rows show the same placeholder: decode it once.
    if (aBytes == FLastPictureBytes)
        return FLastPicture;
    QBuffer buffer;
    buffer.setData(aBytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(TnukPlayer::kPictureAllocationLimitMB);
    FLastPictureBytes = aBytes;
    FLastPicture = reader.read();
    return FLastPicture;
}

// Widens the row's pending range: marking 13 and then 11 gives 11..13, so one signal later also
// covers column 12, unchanged.
void TmodExerciseInfoModel::MarkChanged(int aRow, int aColumn)
{
    TChanged &changed = FChanged[size_t(aRow)];
    changed.First = changed.First < 0 ? aColumn : std::min(changed.First, aColumn);
    changed.Last = std::max(changed.Last, aColumn);
}

void TmodExerciseInfoModel::FlushChanges()
{
    for (int row = 0; row < int(FChanged.size()); ++row) {
        TChanged &changed = FChanged[size_t(row)];
        if (changed.First < 0)
            continue;
        const QModelIndex first = index(row, changed.First);
        const QModelIndex last = index(row, changed.Last);
        // Cleared before emitting, so a change marked by a slot that reacts to this signal waits
        // for the next flush instead of being erased.
        changed = {};
        Q_EMIT dataChanged(first, last);
    }
}

// at() throws for a bad row. The select cell is signalled at once, not through the pending ranges.
void TmodExerciseInfoModel::SetSelected(int aRow, bool aValue)
{
    TRecord &record = FRecords.at(size_t(aRow));
    if (record.Select == aValue)
        return;
    record.Select = aValue;
    const QModelIndex cell = index(aRow, ecSelect);
    Q_EMIT dataChanged(cell, cell);
}

// The average row is asked about as TPid 0 as well. An empty function unchecks every row, the
// average row included.
void TmodExerciseInfoModel::SetSelectedFrom(const TIsSelected &aIsSelected)
{
    for (int row = 0; row < int(FRecords.size()); ++row)
        SetSelected(row, aIsSelected && aIsSelected(FRecords[size_t(row)].TPid));
}

// NaN for fixed columns, filler columns and bad rows, just like an empty cell.
double TmodExerciseInfoModel::Value(int aRow, int aColumn) const
{
    if (aRow < 0 || aRow >= int(FRecords.size()) || !IsValueColumn(aColumn))
        return kEmpty;
    return FRecords[size_t(aRow)].Values[size_t(aColumn)];
}

bool TmodExerciseInfoModel::IsValueColumn(int aColumn) const
{
    return aColumn >= ecFixedCount && aColumn < int(FColumns.size())
           && FColumns[size_t(aColumn)].Soe != soeNone;
}

// The single column of a part that showed no summary value when it was added.
bool TmodExerciseInfoModel::IsPartFillerColumn(int aColumn) const
{
    return aColumn >= ecFixedCount && aColumn < int(FColumns.size())
           && FColumns[size_t(aColumn)].Soe == soeNone;
}

TnukSummaryValuesEnum TmodExerciseInfoModel::ColumnSOE(int aColumn) const
{
    return IsValueColumn(aColumn) ? FColumns[size_t(aColumn)].Soe : soeNone;
}

// Walks up from the column's band and returns the first tag that is not negative. Returns 0 for
// non-value columns, or when no such tag exists.
int TmodExerciseInfoModel::ColumnPartID(int aColumn) const
{
    if (!IsValueColumn(aColumn))
        return 0;
    // The nearest band above the column whose tag is not negative.
    for (const TBand *b = FColumns[size_t(aColumn)].Band; b; b = b->Parent) {
        if (b->Tag >= 0)
            return b->Tag;
    }
    return 0;
}

int TmodExerciseInfoModel::ColumnWidth(int aColumn) const
{
    return aColumn >= ecFixedCount && aColumn < int(FColumns.size())
               ? FColumns[size_t(aColumn)].Width
               : 0;
}

int TmodExerciseInfoModel::ColumnOf(int anExercisePartID, TnukSummaryValuesEnum soe) const
{
    // The exercise is looked up by anExercisePartID / 10000, and the part by the full id in its
    // ChildByTag: 30002 looks for exercise 3, then its child tagged 30002. Returns -1 when the
    // part is absent or the value is hidden in it.
    const TBand *exercise = FExerciseBands.value(anExercisePartID / 10000);
    const TBand *part = exercise ? exercise->ChildByTag.value(anExercisePartID) : nullptr;
    const TBand *rest = part ? part->RestBand : nullptr;
    if (!rest || rest->OwnFirst < 0 || rest->Offset[soe] < 0)
        return -1;
    return rest->OwnFirst + rest->Offset[soe];
}

std::optional<double> TmodExerciseInfoModel::BarAverage(int aColumn) const
{
    const int id = ColumnPartID(aColumn);
    const TnukSummaryValuesEnum soe = ColumnSOE(aColumn);
    if (!FDataSet || soe == soeNone)
        return std::nullopt;
    // The average is read from the data set rather than from row 0, splitting the id into id /
    // 10000 and id % 10000: 30002 gives exercise 3, part 2.
    const TnukExerciseInfo *exercise = FDataSet->ExerciseInfoByID(id / 10000);
    const TnukExercisePartData *part = exercise ? exercise->PartByID(id % 10000) : nullptr;
    if (!part)
        return std::nullopt;
    const double a = part->GetAverage(soe);
    // The cells hold the high-intensity heart-rate time in minutes.
    return soe == soeHIHBTime ? a / 60000 : a;
}

// No colour with the numbers-only option, for the average row, or for an empty or zero cell. An
// empty average counts as 0.
QVariant TmodExerciseInfoModel::BackgroundOf(int aRow, int aColumn) const
{
    if (Options()->OnlyNumbersInTable() || aRow <= 0 || FRecords.empty())
        return {};
    const TnukSummaryValuesEnum soe = ColumnSOE(aColumn);
    const double v = Value(aRow, aColumn);
    if (soe == soeNone || std::isnan(v) || v == 0)
        return {};
    double average = Value(0, aColumn);
    if (std::isnan(average))
        average = 0;
    const TnukExerciseInfoColumn *options = Options()->GetValue(soe);
    const int deviation = ExerciseInfoDeviation(v, average, options->Deviation());
    if (deviation == 0)
        return {};
    const bool high = deviation > 0;
    // With LowRed set, high values are green and low ones red. With it clear, deviation 1 gives
    // high true, which differs from false, so the cell is red.
    return high == options->LowRed() ? kStyleGreen : kStyleRed;
}

QVariant TmodExerciseInfoModel::data(const QModelIndex &aIndex, int aRole) const
{
    if (!checkIndex(aIndex, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int row = aIndex.row();
    const int column = aIndex.column();
    const TRecord &record = FRecords[size_t(row)];
    // Value cells show the value rounded to a whole number ("12.6" shows as "13"), except the
    // time-on-ice value, which is formatted as a time. RawValueRole keeps the unrounded double, or
    // an invalid variant when the cell is empty.
    if (IsValueColumn(column)) {
        const double v = record.Values[size_t(column)];
        switch (aRole) {
        case Qt::DisplayRole:
            if (std::isnan(v))
                return QString();
            if (ColumnSOE(column) == soeAvgTIOShift)
                return OverviewTimeOfIceText(v);
            return QString::number(std::round(v), 'f', 0);
        case Qt::EditRole:
        case RawValueRole: return std::isnan(v) ? QVariant() : QVariant(v);
        case Qt::TextAlignmentRole: return int(Qt::AlignRight | Qt::AlignVCenter);
        case Qt::BackgroundRole: return BackgroundOf(row, column);
        default: return {};
        }
    }
    switch (column) {
    case ecTPid:
        if (aRole == Qt::DisplayRole || aRole == Qt::EditRole || aRole == RawValueRole)
            return record.TPid;
        break;
    case ecSelect:
        if (aRole == Qt::CheckStateRole)
            return record.Select ? Qt::Checked : Qt::Unchecked;
        if (aRole == RawValueRole)
            return record.Select;
        break;
    case ecAthleteName:
        if (aRole == Qt::DisplayRole || aRole == Qt::EditRole)
            return record.Name;
        break;
    case ecAthleteImage:
        if (aRole == PictureRole)
            return record.Picture;
        if (aRole == RawValueRole)
            return record.Image;
        break;
    case ecPictureExists:
        if (aRole == Qt::DisplayRole || aRole == Qt::EditRole || aRole == RawValueRole)
            return record.PictureExists;
        break;
    default: break;
    }
    // Fixed cells are left-aligned for every column, whatever data they carry.
    if (aRole == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

QVariant TmodExerciseInfoModel::headerData(int aSection, Qt::Orientation aOrientation,
                                           int aRole) const
{
    if (aOrientation != Qt::Horizontal || aSection < 0 || aSection >= int(FColumns.size()))
        return {};
    // Value columns return no display text, so the header paints the summary value's picture
    // instead.
    if (IsValueColumn(aSection)) {
        // Value columns show the summary value's picture; the caption is
        // their hint.
        if (aRole == Qt::ToolTipRole)
            return QString(SummaryValueInfo(ColumnSOE(aSection)).Caption);
        return {};
    }
    if (aRole != Qt::DisplayRole && aRole != Qt::ToolTipRole)
        return {};
    switch (aSection) {
    case ecTPid: return QStringLiteral("TPid");
    case ecSelect:
        return aRole == Qt::ToolTipRole ? QStringLiteral("Show selected only")
                                        : QStringLiteral("Select");
    case ecAthleteName: return QStringLiteral("Name");
    case ecAthleteImage: return aRole == Qt::ToolTipRole ? QStringLiteral("Image") : QString();
    case ecPictureExists: return QStringLiteral("PictureExists");
    default: return {};
    }
}

Qt::ItemFlags TmodExerciseInfoModel::flags(const QModelIndex &aIndex) const
{
    if (!aIndex.isValid())
        return Qt::NoItemFlags;
    // Read-only; the select box is switched by a tap on its cell.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// ---------------------------------------------------------------------------

void TmodExerciseInfoFilter::SetSelectedOnly(bool aValue)
{
    // Setting the same value again costs no re-filter.
    if (FSelectedOnly == aValue)
        return;
    FSelectedOnly = aValue;
    // Only the row filter is run again; the sort order stays.
    invalidateRowsFilter();
}

bool TmodExerciseInfoFilter::filterAcceptsRow(int aSourceRow,
                                              const QModelIndex &aSourceParent) const
{
    // Reads the select flag through RawValueRole, so the average row is kept only while its own
    // flag is set.
    if (!FSelectedOnly)
        return true;
    return sourceModel()
        ->index(aSourceRow, ecSelect, aSourceParent)
        .data(TmodExerciseInfoModel::RawValueRole)
        .toBool();
}

bool TmodExerciseInfoFilter::lessThan(const QModelIndex &aLeft, const QModelIndex &aRight) const
{
    const auto *model = qobject_cast<const TmodExerciseInfoModel *>(sourceModel());
    // Value columns compare the raw doubles, not the rounded text. An empty cell sorts before any
    // number, and two empty cells are equal because both directions give false.
    if (model && model->IsValueColumn(aLeft.column())) {
        const double left = model->Value(aLeft.row(), aLeft.column());
        const double right = model->Value(aRight.row(), aRight.column());
        if (std::isnan(left) || std::isnan(right))
            return std::isnan(left) && !std::isnan(right);
        return left < right;
    }
    // Every other column, TPid included, is compared as display text in the locale's order, not as
    // numbers.
    return QString::localeAwareCompare(aLeft.data(Qt::DisplayRole).toString(),
                                       aRight.data(Qt::DisplayRole).toString())
           < 0;
}
