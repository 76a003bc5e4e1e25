/*
 * Keeps one row per active transponder, plus a pinned averages row keyed by transponder 0, and
 * turns each positions reply into typed cells, heart-rate colours and deviation bars. Every cell
 * write goes through SetTypedCell, which compares in place and sets one bit per column in the
 * row's FChanged mask. Inside a batch (UpdatePositions, RefreshDependentCells, SetSelectedFrom)
 * the marks pile up. FlushChanges then sends them as the fewest rectangular dataChanged blocks
 * and, for the outermost call outside a batch, emits ChangesFlushed. The sort proxy relays each
 * block to the views row run by row run in shown order, and does its filtering and re-sorting only
 * when that signal arrives.
 */
#include "modOverviewModel.h"

#include "nukColors.h"
#include "nukModuleBaseFrame.h"
#include "nukPlayers.h"
#include "nukPositionsInfo.h"
#include "nukUtils.h"

#include <QBuffer>
#include <QImageReader>
#include <QLocale>

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

namespace {

using K = TmodOverviewCellKind;

// clang-format off
const std::array<TmodOverviewColumnInfo, ocColumnCount> kColumns{{
    // name, caption, tag, bar, width, hidden, in chooser, kind, plain, sortable, hint, right, band
    {"tvListSelect", "", 0, soeNone, 40, false, false, K::Check, false, false, "", false, 0},
    {"tvListTransponderID", "", 0, soeNone, 60, true, true, K::Integer, false, true, "", false, 0},
    {"tvListVestID", "Vest", 0, soeNone, 36, false, true, K::Text, true, true, "", true, 0},
    {"tvListImage", "", 0, soeNone, 32, false, true, K::Picture, true, false, "", false, 0},
    {"tvListAthleteName", "Athlete", 0, soeNone, 125, false, true, K::Text, true, true, "", false, 0},
    {"tvListPlrID", "PlrID", 0, soeNone, 60, true, true, K::Integer, false, true, "", false, 0},
    {"tvListPictureExists", "", 0, soeNone, 60, true, true, K::Integer, false, true, "", false, 0},
    {"tvListOnField", "On field", 0, soeNone, 50, false, true, K::Check, true, true, "", false, 1},
    {"tvListPositionX", "X", 0, soeNone, 40, false, true, K::Float1, true, false, "", false, 1},
    {"tvListPositionY", "Y", 0, soeNone, 40, false, true, K::Float1, true, false, "", false, 1},
    {"tvListPositionZ", "", 0, soeNone, 60, true, true, K::Text, false, true, "", false, 1},
    {"tvListSpeed", "Speed (km/h)", 0, soeNone, 45, false, true, K::Float1, true, true, "", false, 1},
    {"tvListHBAbs", "Abs. HR (bpm)", 11, soeHeartbeatAbsolute, 60, false, true, K::Integer, false, true, "", false, 1},
    {"tvListHBPerc", "Rel HR (%)", 10, soeHeartbeatRelative, 60, false, true, K::Integer, false, true, "", false, 1},
    {"tvListHBTimePerc", "HI HR Time (min)", 12, soeHIHBTime, 60, false, true, K::Integer, false, true, "High intensity heart rate time", false, 1},
    {"tvListDistance", "Distance (m)", 1, soeDistance, 68, false, true, K::Thousands, false, true, "", false, 1},
    {"tvListHID", "HID (m)", 2, soeHID, 60, false, true, K::Float0, false, true, "High intensity distance", false, 1},
    {"tvListSprints", "# Sprints", 3, soeNumberSprints, 60, false, true, K::Integer, false, true, "Number football actions", false, 1},
    {"tvListFAAMA", "Avg Acc FA", 9, soeNone, 60, true, false, K::Float1, false, true, "Average Max Acceleration of Football actions", false, 1},
    {"tvListAccel", "# Accel", 4, soeNumberAccelerations, 60, false, true, K::Integer, false, true, "", false, 1},
    {"tvListDecel", "# Decel", 5, soeNumberDecelerations, 60, false, true, K::Integer, false, true, "", false, 1},
    {"tvListTPMaxHB", "Max. HR (BPM)", 0, soeNone, 60, true, true, K::Integer, false, true, "", false, 1},
    {"tvListAthleteColor", "", 0, soeNone, 60, true, true, K::Integer, false, true, "", false, 1},
    {"tvListSpeedIndex", "Speed Index", 6, soeSpeedIntensity, 60, false, true, K::Integer, false, true, "", false, 1},
    {"tvListHBIndex", "HR Index", 14, soeHeartbeatIndex, 60, false, true, K::Integer, false, true, "", false, 1},
    {"tvListAccelIndex", "Accel Index", 7, soeAccelIntensity, 60, false, true, K::Integer, false, true, "", false, 1},
    {"tvListDecelIndex", "Decel Index", 8, soeDecelIntensity, 60, false, true, K::Integer, false, true, "", false, 1},
    {"tvListNumberShifts", "# Shifts", 15, soeNumberShifts, 64, false, true, K::Text, false, true, "", false, 1},
    {"tvListAvgTOIShift", "Avg TOI", 16, soeAvgTIOShift, 64, false, true, K::TimeOfIce, false, true, "", true, 1},
    {"tvListMaxHBRel", "Max. HR (%)", 0, soeNone, 60, false, true, K::Text, false, true, "", false, 1},
    {"tvListMaxHBAbs", "Max. HR (bpm)", 0, soeHeartbeatMax, 60, false, true, K::Text, false, true, "", false, 1},
    {"tvListSpeedMax", "Max Speed (km/h)", 0, soeSpeedMax, 64, false, true, K::Float1, false, true, "", false, 1},
}};
// clang-format on

// Captions of the columns that show none in their header, for the chooser.
QString ChooserCaption(int aColumn)
{
    const TmodOverviewColumnInfo &info = kColumns[size_t(aColumn)];
    // A non-empty header caption is also the chooser caption.
    if (*info.Caption)
        return QString::fromLatin1(info.Caption);
    if (aColumn == ocImage)
        return QStringLiteral("Image");
    // Every name in the table starts with the six letters "tvList", so "tvListPlrID" gives
    // "PlrID".
    return QString::fromLatin1(info.Name).mid(6);
}

qint64 RoundInt(double aValue)
{
    // Non-finite input, such as a NaN average, becomes 0 instead of reaching the rounding.
    return std::isfinite(aValue) ? RoundHalfEven(aValue) : 0;
}

} // namespace

const TmodOverviewColumnInfo &OverviewColumnInfo(int aColumn)
{
    // at() throws std::out_of_range for a column outside the table, unlike the unchecked lookups
    // elsewhere in this file.
    return kColumns.at(size_t(aColumn));
}

int OverviewColumnByName(const QString &aName)
{
    // Linear search over the table names; an unknown name gives -1.
    for (int c = 0; c < ocColumnCount; ++c) {
        if (aName == QLatin1String(kColumns[size_t(c)].Name))
            return c;
    }
    return -1;
}

QString OverviewTimeOfIceText(double aMilliseconds)
{
    if (!std::isfinite(aMilliseconds))
        return QString();
    // As a time of day: whole hours drop out, seconds are not rounded up.
    const qint64 ms = qint64(std::llround(aMilliseconds));
    // Taking the remainder twice keeps negative times in the day. For example, 3723456 ms gives
    // minutes 62 % 60 = 2 and seconds 3723 % 60 = 3, so "02:03". -1000 ms wraps to 86399000 and
    // shows "59:59".
    const qint64 inDay = ((ms % 86400000) + 86400000) % 86400000;
    const qint64 minutes = (inDay / 60000) % 60;
    const qint64 seconds = (inDay / 1000) % 60;
    return QStringLiteral("%1:%2")
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'));
}

double OverviewRoundOneDecimal(double aValue)
{
    if (!std::isfinite(aValue))
        return 0;
    // Rounds half away from zero: 2.25 gives trunc(22.5 + 0.5) / 10 = 2.3, and -2.25 gives -2.3.
    return std::trunc(aValue * 10 + (aValue < 0 ? -0.5 : 0.5)) / 10;
}

TmodOverviewModel::TmodOverviewModel(QObject *aParent)
    : QAbstractTableModel(aParent)
    , FOffFieldColor(QColor(240, 240, 240))
{}

int TmodOverviewModel::rowCount(const QModelIndex &aParent) const
{
    return aParent.isValid() ? 0 : int(FRecords.size());
}

int TmodOverviewModel::columnCount(const QModelIndex &aParent) const
{
    return aParent.isValid() ? 0 : ocColumnCount;
}

QVariant TmodOverviewModel::Cell(int aRow, int aColumn) const
{
    // Out of range gives an invalid QVariant, which DisplayText shows as empty text.
    if (aRow < 0 || aRow >= int(FRecords.size()) || aColumn < 0 || aColumn >= ocColumnCount)
        return {};
    return FRecords[size_t(aRow)].Cells[size_t(aColumn)];
}

const QVariant &TmodOverviewModel::CellRef(int aRow, int aColumn) const
{
    // No bounds check, for the comparisons in lessThan. The reference stays good only until the
    // records change.
    return FRecords[size_t(aRow)].Cells[size_t(aColumn)];
}

bool TmodOverviewModel::IsAveragesRow(int aRow) const
{
    // Only an explicit 0 marks the averages row; an empty transponder cell does not.
    const QVariant &id = FRecords[size_t(aRow)].Cells[ocTransponderID];
    return !id.isNull() && id.toInt() == 0;
}

int TmodOverviewModel::TransponderID(int aRow) const
{
    return Cell(aRow, ocTransponderID).toInt();
}

int TmodOverviewModel::RowOfTransponder(int aTPid) const
{
    // -1 for a transponder without a row. The index holds only the rows that UpdatePositions
    // entered after AppendRow.
    return FRowOfTransponder.value(aTPid, -1);
}

int TmodOverviewModel::RowOfPlayer(int aPlayerID) const
{
    int row = -1;
    // Mostly one transponder per player; the first row wins when there are more.
    for (auto it = FTranspondersOfPlayer.constFind(aPlayerID);
         it != FTranspondersOfPlayer.cend() && it.key() == aPlayerID; ++it) {
        const int r = RowOfTransponder(it.value());
        // The smallest row wins, whatever order the hash gives.
        if (r >= 0 && (row < 0 || r < row))
            row = r;
    }
    return row;
}

QString TmodOverviewModel::DisplayText(int aRow, int aColumn) const
{
    const QVariant v = Cell(aRow, aColumn);
    if (v.isNull() || !v.isValid())
        return QString();
    // Each column's kind decides the format. Check and picture cells are drawn by the delegate and
    // have no text.
    switch (kColumns[size_t(aColumn)].Kind) {
    case K::Check:
    case K::Picture: return QString();
    case K::Integer: return QString::number(v.toLongLong());
    case K::Float1: return QString::number(v.toDouble(), 'f', 1);
    case K::Float0: return QString::number(v.toDouble(), 'f', 0);
    case K::Thousands: {
        // The English locale groups thousands with commas whatever the system locale is: 12345
        // shows as "12,345".
        static const QLocale english(QLocale::English);
        return english.toString(v.toLongLong());
    }
    case K::TimeOfIce: return OverviewTimeOfIceText(v.toDouble());
    case K::Text:
        // Text columns can hold doubles, for instance the averages row's Z position of 0.0, which
        // shows as "0".
        if (v.typeId() == QMetaType::Double)
            return QString::number(v.toDouble(), 'g', 15);
        return v.toString();
    }
    return QString();
}

QColor TmodOverviewModel::HeartRateBackground(int aRow) const
{
    const QVariant abs = Cell(aRow, ocHBAbs);
    if (!abs.isNull() && abs.toDouble() != 0) {
        // The relative cell times 100 is compared with each style's Tag in list order. The first
        // Tag that reaches the value gives the colour, so with tags in ascending order the lowest
        // matching zone wins.
        const double perc = Cell(aRow, ocHBPerc).toDouble() * 100;
        for (const TZoneStyle &style : FZoneStyles) {
            if (style.Tag >= perc)
                return style.Color;
        }
        // Above every tag: no colour.
        return {};
    }
    // With no heart rate, the off-field grey applies only when both coordinates are present and
    // exactly 0.
    const QVariant x = Cell(aRow, ocPositionX);
    const QVariant y = Cell(aRow, ocPositionY);
    // Empty coordinates are no coordinates of 0.
    if (!x.isNull() && !y.isNull() && x.toDouble() == 0 && y.toDouble() == 0)
        return FOffFieldColor;
    return {};
}

QVariant TmodOverviewModel::data(const QModelIndex &aIndex, int aRole) const
{
    // checkIndex confirms that the index belongs to this model and lies in range, so the unchecked
    // table and record lookups below stay in bounds.
    if (!aIndex.isValid()
        || !checkIndex(aIndex, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int row = aIndex.row();
    const int column = aIndex.column();
    const TmodOverviewColumnInfo &info = kColumns[size_t(column)];
    switch (aRole) {
    case Qt::DisplayRole: return DisplayText(row, column);
    case Qt::EditRole:
    // The stored variant, unformatted; the sort proxy sorts on RawValueRole.
    case RawValueRole: return Cell(row, column);
    case Qt::CheckStateRole:
        if (info.Kind == K::Check)
            return Cell(row, column).toBool() ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::BackgroundRole:
        // Only the two heart-rate columns are coloured. The colour is computed afresh here; the
        // copy in the record only decides which cells were marked changed.
        if (column == ocHBAbs || column == ocHBPerc) {
            const QColor c = HeartRateBackground(row);
            if (c.isValid())
                return c;
        }
        return {};
    case Qt::TextAlignmentRole:
        return int((info.RightAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    case PictureRole:
        // Only the image column has a picture, and a failed decode gives none.
        if (column == ocImage && !FRecords[size_t(row)].Picture.isNull())
            return FRecords[size_t(row)].Picture;
        return {};
    case TnukDeviationBarDelegate::BarTextRole:
        // Bars are computed in UpdateDependentCells; a null bar gives no bar text.
        if (const TnukDeviationBar &bar = FRecords[size_t(row)].Bars[size_t(column)]; !bar.IsNull())
            return bar.Text();
        return {};
    default: return {};
    }
}

QVariant TmodOverviewModel::headerData(int aSection, Qt::Orientation aOrientation, int aRole) const
{
    // Vertical headers and unknown sections are left to the base class.
    if (aOrientation != Qt::Horizontal || aSection < 0 || aSection >= ocColumnCount)
        return QAbstractTableModel::headerData(aSection, aOrientation, aRole);
    const TmodOverviewColumnInfo &info = kColumns[size_t(aSection)];
    switch (aRole) {
    case Qt::DisplayRole: return QString::fromLatin1(info.Caption);
    case Qt::ToolTipRole:
        if (*info.Hint)
            return QString::fromLatin1(info.Hint);
        return {};
    // UserRole carries the chooser caption, which is non-empty even for columns whose header
    // caption is empty.
    case Qt::UserRole: return ChooserCaption(aSection);
    default: return {};
    }
}

Qt::ItemFlags TmodOverviewModel::flags(const QModelIndex &aIndex) const
{
    if (!aIndex.isValid()
        || !checkIndex(aIndex, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return Qt::NoItemFlags;
    // Every valid cell can be selected; only the select column can be checked.
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (aIndex.column() == ocSelect)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

bool TmodOverviewModel::setData(const QModelIndex &aIndex, const QVariant &aValue, int aRole)
{
    if (!aIndex.isValid()
        || !checkIndex(aIndex, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)
        || aIndex.column() != ocSelect || aRole != Qt::CheckStateRole)
        return false;
    // Anything but Qt::Checked, partial checks included, unchecks the cell.
    const bool checked = aValue.toInt() == Qt::Checked;
    QVariant &cell = FRecords[size_t(aIndex.row())].Cells[ocSelect];
    // An empty cell counts as changed, so the first write always signals.
    if (cell.isNull() || cell.toBool() != checked) {
        cell = checked;
        // Emitted directly rather than through MarkChanged, so a check never waits for a batch.
        Q_EMIT dataChanged(aIndex, aIndex, {Qt::CheckStateRole, Qt::EditRole, RawValueRole});
    }
    // Emitted for every accepted write, even when the value stayed the same.
    Q_EMIT SelectChanged(aIndex.row());
    return true;
}

void TmodOverviewModel::MarkChanged(int aRow, int aColumn)
{
    // One bit per column in a 32-bit mask. Outside a batch the change is flushed at once as a
    // one-cell block.
    FChanged[size_t(aRow)] |= std::uint32_t(1) << aColumn;
    if (!FInUpdate)
        FlushChanges();
}

template <typename T> void TmodOverviewModel::SetTypedCell(int aRow, int aColumn, const T &aValue)
{
    // Most cells keep their value from one second to the next: compare in
    // place before a variant is made.
    QVariant &cell = FRecords[size_t(aRow)].Cells[size_t(aColumn)];
    // A cell holding another type, for example a qint64 cell given a double, is always replaced
    // and marked.
    if (cell.metaType() == QMetaType::fromType<T>()
        && *static_cast<const T *>(cell.constData()) == aValue)
        return;
    cell = QVariant::fromValue(aValue);
    MarkChanged(aRow, aColumn);
}

void TmodOverviewModel::SetCell(int aRow, int aColumn, double aValue)
{
    // Whole-number cells take their values rounded, as a typed cell would.
    const K kind = kColumns[size_t(aColumn)].Kind;
    // Whole-number columns store a qint64 from RoundInt, so the cell type stays the same from
    // reply to reply and the in-place comparison can succeed. Float columns keep the double as it
    // is.
    if (kind == K::Integer || kind == K::Thousands)
        SetTypedCell<qint64>(aRow, aColumn, RoundInt(aValue));
    else
        SetTypedCell<double>(aRow, aColumn, aValue);
}

void TmodOverviewModel::SetCell(int aRow, int aColumn, qint64 aValue)
{
    SetTypedCell<qint64>(aRow, aColumn, aValue);
}

void TmodOverviewModel::SetCell(int aRow, int aColumn, bool aValue)
{
    SetTypedCell<bool>(aRow, aColumn, aValue);
}

void TmodOverviewModel::SetCell(int aRow, int aColumn, const QString &aValue)
{
    SetTypedCell<QString>(aRow, aColumn, aValue);
}

void TmodOverviewModel::SetCell(int aRow, int aColumn, const QByteArray &aValue)
{
    SetTypedCell<QByteArray>(aRow, aColumn, aValue);
}

QImage TmodOverviewModel::DecodePicture(const QByteArray &aBytes)
{
    // Empty bytes give a null image and leave the cache alone.
    if (aBytes.isEmpty())
        return {};
    // Most rows show the same placeholder; decode it once.
    if (aBytes == FLastPictureBytes)
        return FLastPicture;
    // QBuffer needs a non-const array, so it reads a local copy.
    QByteArray bytes = aBytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The allocation limit makes QImageReader refuse images above that size. Such a failure yields
    // a null image, which is cached like a success.
    reader.setAllocationLimit(TnukPlayer::kPictureAllocationLimitMB);
    QImage image = reader.read();
    FLastPictureBytes = aBytes;
    FLastPicture = image;
    return image;
}

void TmodOverviewModel::SetPicture(int aRow, const QByteArray &aBytes)
{
    TRecord &record = FRecords[size_t(aRow)];
    // Unchanged bytes skip the decode.
    if (!record.Cells[ocImage].isNull() && record.Cells[ocImage].toByteArray() == aBytes)
        return;
    // The picture is set before the cell, so it is already in place when the cell's change goes
    // out.
    record.Picture = DecodePicture(aBytes);
    SetCell(aRow, ocImage, aBytes);
}

void TmodOverviewModel::SetPlayerID(int aRow, qint64 aPlayerID)
{
    // Keeps FTranspondersOfPlayer in step: the old player-to-transponder pair is removed before
    // the new one goes in.
    const QVariant &cell = FRecords[size_t(aRow)].Cells[ocPlrID];
    const int tpid = TransponderID(aRow);
    if (!cell.isNull()) {
        if (cell.toLongLong() == aPlayerID)
            return;
        FTranspondersOfPlayer.remove(cell.toInt(), tpid);
    }
    FTranspondersOfPlayer.insert(int(aPlayerID), tpid);
    SetCell(aRow, ocPlrID, aPlayerID);
}

int TmodOverviewModel::AppendRow(int aTPid)
{
    const int row = int(FRecords.size());
    beginInsertRows({}, row, row);
    // The transponder comes with the row: it decides whether the row is the
    // pinned averages row, and that is read when the row arrives.
    FRecords.emplace_back().Cells[ocTransponderID] = QVariant::fromValue(qint64(aTPid));
    // FChanged grows with FRecords, one mask per row. Every insert and erase keeps the two the
    // same length.
    FChanged.emplace_back(0);
    endInsertRows();
    // The caller must enter the new row in FRowOfTransponder; AppendRow does not.
    return row;
}

void TmodOverviewModel::RemoveRows(int aFirst, int aLast)
{
    // Needs 0 <= aFirst <= aLast < rowCount(). Rows without a transponder have no index entries to
    // drop.
    beginRemoveRows({}, aFirst, aLast);
    for (int r = aFirst; r <= aLast; ++r) {
        const TRecord &record = FRecords[size_t(r)];
        const QVariant &tpid = record.Cells[ocTransponderID];
        if (tpid.isNull())
            continue;
        FRowOfTransponder.remove(tpid.toInt());
        if (const QVariant &player = record.Cells[ocPlrID]; !player.isNull())
            FTranspondersOfPlayer.remove(player.toInt(), tpid.toInt());
    }
    FRecords.erase(FRecords.begin() + aFirst, FRecords.begin() + aLast + 1);
    FChanged.erase(FChanged.begin() + aFirst, FChanged.begin() + aLast + 1);
    // Only the rows below move up; the index keeps the others as they are.
    for (int r = aFirst; r < int(FRecords.size()); ++r) {
        const QVariant &id = FRecords[size_t(r)].Cells[ocTransponderID];
        if (!id.isNull())
            FRowOfTransponder[id.toInt()] = r;
    }
    endRemoveRows();
}

void TmodOverviewModel::SetBarColumnFunc(TBarColumnFunc aFunc)
{
    // Bars for every row are rebuilt at once with the new column options.
    FBarColumn = std::move(aFunc);
    RefreshBars();
}

void TmodOverviewModel::UpdateBarOptions()
{
    // The options are indexed by summary value. With no function, or for soeNone, the option is
    // nullopt and that column shows no bar.
    for (int soe = 0; soe < SummaryValueCount; ++soe)
        FBarOptions[size_t(soe)]
            = FBarColumn && soe != soeNone ? FBarColumn(TnukSummaryValuesEnum(soe)) : std::nullopt;
}

void TmodOverviewModel::RefreshBars()
{
    UpdateBarOptions();
    RefreshDependentCells();
}

void TmodOverviewModel::RefreshDependentCells()
{
    // std::exchange restores the caller's batch state, so a call made inside UpdatePositions does
    // not flush early.
    const bool wasInUpdate = std::exchange(FInUpdate, true);
    for (int r = 0; r < int(FRecords.size()); ++r)
        UpdateDependentCells(r, true);
    FInUpdate = wasInUpdate;
    if (!FInUpdate)
        FlushChanges();
}

void TmodOverviewModel::UpdateDependentCells(int aRow, bool aAll)
{
    TRecord &record = FRecords[size_t(aRow)];
    // The mask is read before this method adds bits, so its own marks never count as inputs.
    const std::uint32_t changed = FChanged[size_t(aRow)];
    const std::uint32_t heartRateCells
        = (std::uint32_t(1) << ocHBAbs) | (std::uint32_t(1) << ocHBPerc);
    const std::uint32_t heartRateInputs
        = heartRateCells | (std::uint32_t(1) << ocPositionX) | (std::uint32_t(1) << ocPositionY);
    // The background is cached in the record. When the colour moves, both heart-rate cells are
    // marked, even if their values stayed, so the views repaint them.
    if (aAll || (changed & heartRateInputs)) {
        const QColor background = HeartRateBackground(aRow);
        if (background != record.HeartRateBackground) {
            record.HeartRateBackground = background;
            FChanged[size_t(aRow)] |= heartRateCells;
        }
    }
    for (int c = 0; c < ocColumnCount; ++c) {
        const TnukSummaryValuesEnum soe = kColumns[size_t(c)].Bar;
        if (soe == soeNone)
            continue;
        // A bar is recomputed only for a full refresh, for a changed cell, or when the column's
        // average moved in this reply.
        if (!aAll && !(changed & (std::uint32_t(1) << c)) && !FAverageChanged[size_t(soe)])
            continue;
        TnukDeviationBar bar;
        if (const auto &options = FBarOptions[size_t(soe)]) {
            // The live averages are in the cells' units, speeds apart, which
            // the bar scales itself.
            bar = GetDeviationBarOfValue(record.Cells[size_t(c)], *options, FAverages[size_t(soe)])
                      .value_or(TnukDeviationBar());
        }
        // Only a bar that really differs marks its cell.
        if (bar != record.Bars[size_t(c)]) {
            record.Bars[size_t(c)] = bar;
            FChanged[size_t(aRow)] |= std::uint32_t(1) << c;
        }
    }
}

namespace {

// The changed cells as blocks without an unchanged cell: each run of
// changed neighbours along a line goes on over the next lines that have the
// same run. aAt(line, position) tells whether a cell changed.
template <typename TBlock, typename TAt>
void ChangedBlocks(int aLines, int aPositions, const TAt &aAt, std::vector<TBlock> &aBlocks)
{
    // open holds the previous line's blocks in order of First; carried collects those that reach
    // the current line. For example, rows 0 to 2 changed in columns 3 and 4 give one block {3, 2,
    // 0, 2}.
    std::vector<TBlock> open;
    std::vector<TBlock> carried;
    // The extra pass at line == aLines finds no runs and closes every block still open.
    for (int line = 0; line <= aLines; ++line) {
        size_t i = 0;
        for (int pos = 0; line < aLines && pos < aPositions;) {
            if (!aAt(line, pos)) {
                ++pos;
                continue;
            }
            const int first = pos;
            while (pos < aPositions && aAt(line, pos))
                ++pos;
            const int length = pos - first;
            // Open blocks that start left of this run can no longer grow: they are finished.
            while (i < open.size() && open[i].First < first)
                aBlocks.push_back(open[i++]);
            // Same start and same length: the block grows by this line.
            if (i < open.size() && open[i].First == first && open[i].Length == length) {
                open[i].Bottom = line;
                carried.push_back(open[i++]);
            } else {
                // Same start with another length: the old block ends and a new one begins.
                if (i < open.size() && open[i].First == first)
                    aBlocks.push_back(open[i++]);
                carried.push_back({first, length, line, line});
            }
        }
        // Blocks that no run of this line continued are finished.
        while (i < open.size())
            aBlocks.push_back(open[i++]);
        std::swap(open, carried);
        carried.clear();
    }
}

} // namespace

void TmodOverviewModel::FlushChanges()
{
    // outer is true only for a call that is not nested in another flush.
    const bool outer = !std::exchange(FFlushing, true);
    // Block by block of changed cells, each one signal: a live second
    // changes the same cells of most athletes (positions, speeds, distances,
    // the bars of a column whose average moved), so an update is a few tall
    // blocks instead of a signal per row and run. Blocks are taken down the
    // columns and across the rows, and the way with fewer goes out. No block
    // holds an unchanged cell, so the views repaint the changed cells and
    // nothing else.
    const int rows = int(FChanged.size());
    // byRow uses rows as lines and columns as positions; byColumn swaps them, so the two tilings
    // cover the same bits.
    const auto byRow = [this](int r, int c) { return ((FChanged[size_t(r)] >> c) & 1) != 0; };
    const auto byColumn = [this](int c, int r) { return ((FChanged[size_t(r)] >> c) & 1) != 0; };
    std::vector<TChangedBlock> &across = FBlocksAcross;
    std::vector<TChangedBlock> &down = FBlocksDown;
    across.clear();
    down.clear();
    // When nothing changed, no tiling is built, but an outer flush outside a batch still emits
    // ChangesFlushed.
    std::uint32_t any = 0;
    for (const std::uint32_t changed : FChanged)
        any |= changed;
    if (any) {
        ChangedBlocks(rows, ocColumnCount, byRow, across);
        ChangedBlocks(ocColumnCount, rows, byColumn, down);
    }
    // Cleared before any signal, so changes made by receivers are recorded for the next flush.
    std::fill(FChanged.begin(), FChanged.end(), 0);
    // Taken out of the members: a receiver may start another flush.
    std::vector<QModelIndex> corners;
    // The tiling with fewer blocks goes out; on a tie, across wins. For example, one column
    // changed in every row is a single block down but one block per row across.
    const bool downwards = down.size() < across.size();
    for (const TChangedBlock &block : downwards ? down : across) {
        // Down blocks hold their rows in First and Length and their columns in Top and Bottom, so
        // the coordinates are swapped back.
        const int top = downwards ? block.First : block.Top;
        const int bottom = downwards ? block.First + block.Length - 1 : block.Bottom;
        const int left = downwards ? block.Top : block.First;
        const int right = downwards ? block.Bottom : block.First + block.Length - 1;
        corners.push_back(index(top, left));
        corners.push_back(index(bottom, right));
    }
    for (size_t i = 0; i + 1 < corners.size(); i += 2) {
        // A receiver may have taken rows away meanwhile.
        if (corners[i + 1].row() >= int(FRecords.size()))
            continue;
        Q_EMIT dataChanged(corners[i], corners[i + 1]);
    }
    // A nested flush stops here. Only the outer call clears FFlushing and emits ChangesFlushed,
    // and only outside a batch.
    if (!outer)
        return;
    FFlushing = false;
    if (!FInUpdate)
        Q_EMIT ChangesFlushed();
}

double TmodOverviewModel::AverageRelativeMaxHeartbeat(const TnukPositionsInfo &aPositions)
{
    double sum = 0;
    int count = 0;
    for (const auto &p : aPositions.Items()) {
        // Athletes without a maximum, or with an athlete maximum of 10 or less, are left out.
        // UpdatePositions uses the same bound for an unknown maximum.
        if (p->HeartbeatMax() > 0 && p->AthleteMaxHB() > 10) {
            sum += p->HeartbeatMax() * 100 / p->AthleteMaxHB();
            ++count;
        }
    }
    // With one athlete counted the sum is that athlete's percentage; with none it is 0.
    return count >= 2 ? sum / count : sum;
}

void TmodOverviewModel::UpdatePositions(const TnukPositionsInfo &aPositions,
                                        const TnukPlayers *aPlayers, const TIsSelected &aIsSelected,
                                        const QByteArray &aUnknownImage)
{
    // Starts a batch, so SetCell marks without flushing. The guard ends the batch and flushes on
    // every way out of this method.
    FInUpdate = true;
    struct TEndUpdate
    {
        TmodOverviewModel *Model;
        ~TEndUpdate()
        {
            Model->FInUpdate = false;
            Model->FlushChanges();
        }
    } endUpdate{this};

    UpdateBarOptions();
    // Only the summary values from soeDistance on are read. On the first reply every average
    // counts as changed.
    for (int soe = soeDistance; soe < SummaryValueCount; ++soe) {
        const double average = aPositions.GetAvgValue(TnukSummaryValuesEnum(soe));
        double &kept = FAverages[size_t(soe)];
        // NaN never equals itself: compare so that NaN stays NaN quietly.
        FAverageChanged[size_t(soe)]
            = !FAveragesKnown || !(kept == average || (std::isnan(kept) && std::isnan(average)));
        kept = average;
    }
    FAveragesKnown = true;
    int avg = AveragesRow();
    if (avg < 0) {
        // Made once, with transponder 0. It starts selected, so the selected-only filter keeps it,
        // and PictureExists 0 means no picture lookup.
        avg = AppendRow(0);
        SetCell(avg, ocSelect, true);
        SetCell(avg, ocPictureExists, 0);
        FRowOfTransponder.insert(0, avg);
    }
    const auto avgInt = [this](TnukSummaryValuesEnum soe) { return RoundInt(FAverages[soe]); };
    const auto avgValue = [this](TnukSummaryValuesEnum soe) { return FAverages[soe]; };
    // Player 0 keeps the averages row out of player lookups; UpdatePlayerPicture ignores ids of 0
    // or less.
    SetPlayerID(avg, 0);
    SetCell(avg, ocAthleteName, TnukBaseModuleFrame::TranslateText(QStringLiteral("Averages")));
    SetCell(avg, ocAthleteColor, qint64(clNone));
    SetCell(avg, ocVestID, QString());
    SetCell(avg, ocOnField, true);
    SetCell(avg, ocPositionX, 0.0);
    SetCell(avg, ocPositionY, 0.0);
    SetCell(avg, ocPositionZ, 0.0);
    SetCell(avg, ocHBAbs, avgValue(soeHeartbeatAbsolute));
    SetCell(avg, ocHBPerc, avgValue(soeHeartbeatRelative));
    SetCell(avg, ocTPMaxHB, 0);
    SetCell(avg, ocMaxHBAbs, avgInt(soeHeartbeatMax));
    SetCell(avg, ocMaxHBRel, RoundInt(AverageRelativeMaxHeartbeat(aPositions)));
    SetCell(avg, ocDistance, avgInt(soeDistance));
    SetCell(avg, ocHID, avgInt(soeHID));
    SetCell(avg, ocSprints, avgInt(soeNumberSprints));
    // m/s times 3.6 is km/h, as in the athlete rows: 8 m/s shows as 28.8.
    SetCell(avg, ocSpeedMax, avgValue(soeSpeedMax) * 3.6);
    SetCell(avg, ocAccel, avgInt(soeNumberAccelerations));
    SetCell(avg, ocDecel, avgInt(soeNumberDecelerations));
    SetCell(avg, ocSpeedIndex, avgInt(soeSpeedIntensity));
    SetCell(avg, ocAccelIndex, avgInt(soeAccelIntensity));
    SetCell(avg, ocDecelIndex, avgInt(soeDecelIntensity));
    SetCell(avg, ocHBIndex, avgInt(soeHeartbeatIndex));
    SetCell(avg, ocHBTimePerc, RoundInt(avgValue(soeHIHBTime)));
    SetCell(avg, ocNumberShifts, RoundInt(avgValue(soeNumberShifts)));
    SetCell(avg, ocAvgTOIShift, avgValue(soeAvgTIOShift));

    // Collects the transponders this reply holds, for RemoveUnreportedRows.
    QSet<int> reported;
    reported.reserve(aPositions.Items().size());
    for (const auto &item : aPositions.Items()) {
        const TnukPosition &p = *item;
        // Transponder id 0 is the key of the averages row.
        if (p.TpID() == 0)
            continue;
        reported.insert(p.TpID());
        int row = RowOfTransponder(p.TpID());
        // An unknown transponder gets a row only while active. A known one that turns inactive
        // loses its row at once.
        if (row < 0) {
            if (!p.Active())
                continue;
            row = AppendRow(p.TpID());
            SetCell(row, ocSelect, aIsSelected ? aIsSelected(p.TpID()) : false);
            SetCell(row, ocPictureExists, -1);
            FRowOfTransponder.insert(p.TpID(), row);
        } else if (!p.Active()) {
            RemoveRows(row, row);
            continue;
        }

        // -1 means the picture state is unknown. The lookup repeats with each reply until the
        // player reports a state other than -1; until then the unknown image fills the cell.
        if (Cell(row, ocPictureExists).toInt() == -1) {
            const TnukPlayer *player = aPlayers ? aPlayers->PlayerByPlayerID(p.PlrID()) : nullptr;
            if (player) {
                if (player->PictureExists() != -1)
                    SetCell(row, ocPictureExists, player->PictureExists());
                SetPicture(row, player->Picture().isEmpty() ? aUnknownImage : player->Picture());
            } else if (Cell(row, ocImage).toByteArray().isEmpty()) {
                SetPicture(row, aUnknownImage);
            }
        }

        // An unknown maximum (10 or less) is taken as 200, so a heartbeat of 150 gives a relative
        // rate of 75.
        const int maxHB = p.AthleteMaxHB() <= 10 ? 200 : p.AthleteMaxHB();
        SetCell(row, ocTransponderID, p.TpID());
        SetPlayerID(row, p.PlrID());
        SetCell(row, ocAthleteName,
                p.Athletename() + QStringLiteral(" (") + QString::number(p.ShirtNumber())
                    + QStringLiteral(")"));
        SetCell(row, ocAthleteColor, qint64(p.ShirtColor()));
        SetCell(row, ocVestID, p.VestID());
        // The on-field check comes from both coordinates being non-zero. The coordinates change
        // only while p.OnField(), so a row off the field keeps its last position.
        SetCell(row, ocOnField, p.x_pos() != 0 && p.y_pos() != 0);
        if (p.OnField()) {
            SetCell(row, ocPositionX, p.x_pos());
            SetCell(row, ocPositionY, p.y_pos());
            SetCell(row, ocPositionZ, p.z_pos());
        }
        SetCell(row, ocHBAbs, p.Heartbeat());
        SetCell(row, ocHBPerc, p.Heartbeat() * 100 / maxHB);
        SetCell(row, ocTPMaxHB, maxHB);
        // The maximum heart-rate cells are written only when the athlete's maximum is known;
        // otherwise they keep their last value or stay empty.
        if (p.AthleteMaxHB() > 10) {
            SetCell(row, ocMaxHBAbs, p.HeartbeatMax());
            SetCell(row, ocMaxHBRel, RoundInt(p.HeartbeatMax() * 100 / p.AthleteMaxHB()));
        }
        SetCell(row, ocSpeed, OverviewRoundOneDecimal(p.Speed() * 3.6));
        SetCell(row, ocSpeedMax, OverviewRoundOneDecimal(p.SpeedMax() * 3.6));
        SetCell(row, ocDistance, p.DistanceInM());
        // Rounded to whole metres but stored as a double for the Float0 column.
        SetCell(row, ocHID, double(RoundInt(p.HIDinM())));
        SetCell(row, ocSprints, p.Sprints());
        SetCell(row, ocAccel, p.Accelerations());
        SetCell(row, ocDecel, p.Decelerations());
        SetCell(row, ocSpeedIndex, p.SpeedIndex());
        SetCell(row, ocAccelIndex, p.AccelIndex());
        SetCell(row, ocDecelIndex, p.DecelIndex());
        SetCell(row, ocHBIndex, p.HRIndex());
        // Milliseconds to minutes, then rounded by SetCell for the Integer column: 90000 ms is 1.5
        // before rounding.
        SetCell(row, ocHBTimePerc, p.HeartbeatHITimeMS() / 60000.0);
        SetCell(row, ocNumberShifts, p.NumberShifts());
        SetCell(row, ocAvgTOIShift, p.AvgTOIShiftMS());
    }
    // Rows go before the bars and colours are worked out, so the change bits gathered in this
    // batch cover only the rows that stay.
    RemoveUnreportedRows(reported);
    for (int r = 0; r < int(FRecords.size()); ++r)
        UpdateDependentCells(r, false);
}

void TmodOverviewModel::RemoveUnreportedRows(const QSet<int> &aReported)
{
    // A transponder the positions no longer hold (another server was chosen,
    // a new data set began, the reply left it out) must not stay behind with
    // its last values as if it were live. Its row goes, in runs of
    // neighbouring rows from the bottom up, so the rows above a run keep
    // their place and the views keep selection and scroll position.
    int last = -1;
    // r runs down to -1 so that a run reaching the top row is also removed. For example, with rows
    // 0 (averages), 1 kept, 2 and 3 gone and 4 kept, the one call is RemoveRows(2, 3).
    for (int r = int(FRecords.size()) - 1; r >= -1; --r) {
        // The averages row always stays, whatever the reply holds.
        const bool goes = r >= 0 && !IsAveragesRow(r) && !aReported.contains(TransponderID(r));
        if (goes) {
            if (last < 0)
                last = r;
            continue;
        }
        if (last >= 0) {
            RemoveRows(r + 1, last);
            last = -1;
        }
    }
}

void TmodOverviewModel::UpdatePlayerPicture(int aPlayerID, const TnukPlayers *aPlayers,
                                            const QByteArray &aUnknownImage)
{
    // Covers the averages row's player 0.
    if (aPlayerID <= 0)
        return;
    const int row = RowOfPlayer(aPlayerID);
    if (row < 0)
        return;
    const TnukPlayer *player = aPlayers ? aPlayers->PlayerByPlayerID(aPlayerID) : nullptr;
    if (player) {
        // PictureExists is set as the player reports it, even -1, which starts the lookup in
        // UpdatePositions again.
        SetCell(row, ocPictureExists, player->PictureExists());
        SetPicture(row, player->Picture().isEmpty() ? aUnknownImage : player->Picture());
    } else {
        SetPicture(row, aUnknownImage);
    }
}

void TmodOverviewModel::SetZoneStyles(QList<TZoneStyle> aStyles)
{
    FZoneStyles = std::move(aStyles);
    // Zones move the colours of heart-rate cells whose values stay.
    RefreshDependentCells();
}

void TmodOverviewModel::SetSelectedFrom(const TIsSelected &aIsSelected)
{
    // Runs as a batch with one flush. Without a callback every row is unchecked, the averages row
    // included.
    FInUpdate = true;
    for (int r = 0; r < int(FRecords.size()); ++r)
        SetCell(r, ocSelect, aIsSelected ? aIsSelected(TransponderID(r)) : false);
    FInUpdate = false;
    FlushChanges();
}

TmodOverviewSortModel::TmodOverviewSortModel(QObject *aParent)
    : QSortFilterProxyModel(aParent)
{
    // Sorting uses the raw cells through lessThan, not the display text.
    setSortRole(TmodOverviewModel::RawValueRole);
    // Changes are followed below, a batch at a time.
    setDynamicSortFilter(false);
}

void TmodOverviewSortModel::SetSelectedOnly(bool aValue)
{
    if (FSelectedOnly == aValue)
        return;
    FSelectedOnly = aValue;
    // Re-runs filterAcceptsRow for every source row.
    invalidateRowsFilter();
}

void TmodOverviewSortModel::setSourceModel(QAbstractItemModel *aModel)
{
    // Setting the same model again keeps the existing connections.
    if (aModel == sourceModel())
        return;
    if (sourceModel())
        disconnect(sourceModel(), nullptr, this, nullptr);
    QSortFilterProxyModel::setSourceModel(aModel);
    if (!aModel)
        return;
    // The base class passes a change on as one range from the first to the
    // last row it maps to: sorted, a block of a few neighbouring rows would
    // reach the views as most of the table. The changes are passed on here
    // instead, run by run of the rows as they are shown, and then looked at
    // for the sorting: the views have the change before the rows move.
    disconnect(aModel, &QAbstractItemModel::dataChanged, this, nullptr);
    connect(aModel, &QAbstractItemModel::dataChanged, this,
            &TmodOverviewSortModel::SourceDataChanged);
    connect(aModel, &QAbstractItemModel::rowsInserted, this,
            &TmodOverviewSortModel::SourceRowsInserted);
    // Only the overview model announces the end of a batch; other sources settle after each
    // signal.
    if (auto *model = qobject_cast<TmodOverviewModel *>(aModel))
        connect(model, &TmodOverviewModel::ChangesFlushed, this, &TmodOverviewSortModel::Settle);
}

bool TmodOverviewSortModel::Collecting() const
{
    const auto *model = qobject_cast<const TmodOverviewModel *>(sourceModel());
    // True while the source reports a batch; then refiltering and re-sorting wait for
    // ChangesFlushed.
    return model && model->InBatch();
}

void TmodOverviewSortModel::ForwardDataChanged(const QModelIndex &aTopLeft,
                                               const QModelIndex &aBottomRight,
                                               const QList<int> &aRoles)
{
    // Invalid and child indexes are ignored; the model is flat.
    if (!aTopLeft.isValid() || !aBottomRight.isValid() || aTopLeft.parent().isValid())
        return;
    // Columns are never filtered: a proxy column is its source column.
    const int left = aTopLeft.column();
    const int right = aBottomRight.column();
    std::vector<int> &shown = FShownRows;
    shown.clear();
    // Rows the filter hides map to an invalid index and are skipped.
    for (int r = aTopLeft.row(); r <= aBottomRight.row(); ++r) {
        const QModelIndex at = mapFromSource(sourceModel()->index(r, left));
        if (at.isValid())
            shown.push_back(at.row());
    }
    // Without a sorting the rows keep the source's order (the filter only
    // leaves some out), so a block stays one block.
    if (sortColumn() >= 0)
        std::sort(shown.begin(), shown.end());
    // Splits the shown rows into runs of neighbours. For example, source rows 4 to 6 shown as 10,
    // 2 and 3 sort to 2, 3, 10 and give two signals: rows 2–3 and row 10.
    for (size_t i = 0; i < shown.size();) {
        size_t j = i + 1;
        while (j < shown.size() && shown[j] == shown[j - 1] + 1)
            ++j;
        Q_EMIT dataChanged(index(shown[i], left), index(shown[j - 1], right), aRoles);
        i = j;
    }
}

void TmodOverviewSortModel::SourceDataChanged(const QModelIndex &aTopLeft,
                                              const QModelIndex &aBottomRight,
                                              const QList<int> &aRoles)
{
    ForwardDataChanged(aTopLeft, aBottomRight, aRoles);
    const auto touches = [&](int aColumn) {
        return aColumn >= aTopLeft.column() && aColumn <= aBottomRight.column();
    };
    // A changed check under the selected-only filter is refiltered later, in Settle.
    if (FSelectedOnly && touches(ocSelect))
        FRefilterPending = true;
    // No check is made when a re-sort is already pending.
    if (sortColumn() >= 0 && touches(sortColumn()) && !FResortPending) {
        // Outside a batch only the changed rows are looked at, as the dynamic
        // sort does; a batch looks at every row once, at its end.
        if (Collecting()) {
            FResortPending = true;
        } else {
            for (int r = aTopLeft.row(); r <= aBottomRight.row() && !FResortPending; ++r) {
                const QModelIndex shown = mapFromSource(sourceModel()->index(r, 0));
                // Stops at the first changed row that sits out of order next to its neighbours.
                FResortPending = shown.isValid() && !InPlace(shown.row());
            }
        }
    }
    // Inside a batch, Settle runs when ChangesFlushed arrives.
    if (!Collecting())
        Settle();
}

void TmodOverviewSortModel::SourceRowsInserted()
{
    // Without the dynamic sort new rows are appended where they come.
    if (sortColumn() >= 0)
        FResortPending = true;
    if (!Collecting())
        Settle();
}

void TmodOverviewSortModel::Settle()
{
    // The pending flags stay set until the batch ends.
    if (Collecting())
        return;
    if (std::exchange(FRefilterPending, false))
        invalidateRowsFilter();
    if (!std::exchange(FResortPending, false) || sortColumn() < 0)
        return;
    // Scans neighbouring rows and sorts only once it finds a pair out of order, so an unchanged
    // order costs no sort.
    for (int r = 1; r < rowCount(); ++r) {
        if (OutOfOrder(r - 1, r)) {
            // Without the dynamic sort, sorting by the same column again sorts.
            sort(sortColumn(), sortOrder());
            return;
        }
    }
}

bool TmodOverviewSortModel::OutOfOrder(int aFirst, int aSecond) const
{
    const int column = sortColumn();
    const QModelIndex first = mapToSource(index(aFirst, column));
    const QModelIndex second = mapToSource(index(aSecond, column));
    // Equal values are never out of order, so ties never start a sort.
    return sortOrder() == Qt::AscendingOrder ? lessThan(second, first) : lessThan(first, second);
}

bool TmodOverviewSortModel::InPlace(int aProxyRow) const
{
    // A row is in place when it fits against both neighbours; the first and last rows have only
    // one.
    if (aProxyRow > 0 && OutOfOrder(aProxyRow - 1, aProxyRow))
        return false;
    return aProxyRow + 1 >= rowCount() || !OutOfOrder(aProxyRow, aProxyRow + 1);
}

bool TmodOverviewSortModel::lessThan(const QModelIndex &aLeft, const QModelIndex &aRight) const
{
    // Every second re-sorts the changed rows, so the cells are compared
    // directly instead of through data().
    const auto *model = static_cast<const TmodOverviewModel *>(sourceModel());
    const bool left = model->IsAveragesRow(aLeft.row());
    const bool right = model->IsAveragesRow(aRight.row());
    if (left != right) {
        // Descending order compares the other way round; either way the
        // averages row comes first.
        return sortOrder() == Qt::AscendingOrder ? left : right;
    }
    const QVariant &a = model->CellRef(aLeft.row(), aLeft.column());
    const QVariant &b = model->CellRef(aRight.row(), aRight.column());
    // Empty cells sort before any value.
    if (a.isNull() || b.isNull())
        return a.isNull() && !b.isNull();
    const int ta = a.typeId();
    const int tb = b.typeId();
    // The usual case: numbers of the same kind, read in place.
    if (ta == tb && ta == QMetaType::LongLong)
        return *static_cast<const qint64 *>(a.constData())
               < *static_cast<const qint64 *>(b.constData());
    if (ta == tb && ta == QMetaType::Double)
        return *static_cast<const double *>(a.constData())
               < *static_cast<const double *>(b.constData());
    const auto isText
        = [](int type) { return type == QMetaType::QString || type == QMetaType::QByteArray; };
    if (isText(ta) || isText(tb)) {
        // Byte arrays compare bytewise, and a byte array against a string compares both as bytes.
        if (ta == QMetaType::QByteArray || tb == QMetaType::QByteArray)
            return a.toByteArray() < b.toByteArray();
        return QString::compare(a.toString(), b.toString(), sortCaseSensitivity()) < 0;
    }
    // Mixed numbers, such as a qint64 against a double, or bools, compare as doubles.
    return a.toDouble() < b.toDouble();
}

bool TmodOverviewSortModel::filterAcceptsRow(int aSourceRow, const QModelIndex &aSourceParent) const
{
    if (!FSelectedOnly)
        return true;
    // Reads through RawValueRole: an unchecked or empty select cell hides the row.
    return sourceModel()
        ->index(aSourceRow, ocSelect, aSourceParent)
        .data(TmodOverviewModel::RawValueRole)
        .toBool();
}
