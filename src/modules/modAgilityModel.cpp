/*
 * Describes the agility table's columns in one fixed table and turns each cell's raw QVariant into
 * its shown text. TmodAgilityModel keeps each run as one raw value per column, in
 * TmodAgilityColumn order. data() answers the display role through AgilityCellText and the raw
 * role with the value itself, and takes the icon and alignment from the column's entry.
 * TmodAgilitySortModel reads that raw role for its two keys, so sorting never depends on the
 * formatted text.
 */
#include "modAgilityModel.h"

#include "nukGUIUtils.h"

#include <QLocale>

namespace {

using K = TmodAgilityCellKind;

// Name, caption, kind, width, fixed, visible, offered, filtering, right-aligned
// header, right-aligned value, sort key.
const std::array<TmodAgilityColumnInfo, acColumnCount> kColumns{{
    {"tvAgilityState", "State", K::State, 0, false, true, true, true, false, false, 0},
    {"tvAgilityTransponderId", "TransponderID", K::Integer, 0, false, false, true, true, false,
     true, -1},
    {"tvAgilityDefinition", "AgilityTest", K::Text, 102, false, true, true, true, false, false, -1},
    {"tvAgilityAthleteName", "Athlete", K::Text, 138, false, true, true, false, false, false, -1},
    {"tvAgilityNumber", "Number", K::Integer, 50, true, true, true, true, false, true, -1},
    {"tvAgilityEntry", "Entry time", K::IntText, 100, true, false, true, false, false, false, -1},
    {"tvAgilityExit", "Exit time", K::IntText, 0, true, false, true, false, false, false, -1},
    {"tvAgilityTime", "Time (sec)", K::Float3, 56, true, true, true, false, true, true, 1},
    {"tvAgilityBestTimeBefore", "Best time before", K::Float3, 0, true, false, false, true, false,
     true, -1},
    {"tvAgilityDistance", "Distance (m)", K::Float3, 0, true, true, true, false, true, true, -1},
    {"tvAgilityMaxSpeed", "Max.Speed (km/h)", K::Float2, 60, true, true, true, false, true, true,
     -1},
    {"tvAgilityAverageSpeed", "Avg.Speed (km/h)", K::Float2, 60, true, true, true, false, true,
     true, -1},
    {"tvAgilityMaxAccel", "Max.Accel", K::Float1, 56, true, true, true, true, false, true, -1},
    {"tvAgilityTimeMS", "", K::Integer, 0, false, false, false, true, false, true, -1},
    {"tvAgilityBestBeforeMS", "", K::Integer, 0, false, false, false, true, false, true, -1},
    {"tvAgilityAglID", "", K::Integer, 0, false, false, false, true, false, true, -1},
    {"tvAgilityTGid", "TGid", K::Integer, 0, false, false, false, true, false, true, -1},
}};

// Formats with the default QLocale, so the decimal separator follows the user's locale. A value
// that does not convert to a number gives an empty cell rather than 0.
QString FixedText(const QVariant &aValue, int aDecimals)
{
    bool ok = false;
    const double value = aValue.toDouble(&ok);
    return ok ? QLocale().toString(value, 'f', aDecimals) : QString();
}

} // namespace

const TmodAgilityColumnInfo &AgilityColumnInfo(int aColumn)
{
    // std::array::at throws std::out_of_range for a column outside 0..acColumnCount-1, so callers
    // such as AgilityCellText and headerData check the range first.
    return kColumns.at(size_t(aColumn));
}

QString AgilityCellText(int aColumn, const QVariant &aValue)
{
    // Invalid and null values both come out empty, so a run without a value in a column shows a
    // blank cell, whatever the column's kind.
    if (aColumn < 0 || aColumn >= acColumnCount || !aValue.isValid() || aValue.isNull())
        return QString();
    switch (AgilityColumnInfo(aColumn).Kind) {
    case K::State:
        // State 0 and any code other than 1 to 3 have no text; for 0, data() shows an image in the
        // text's place.
        switch (aValue.toInt()) {
        case 1: return QObject::tr("Running");
        case 2: return QObject::tr("Finished");
        case 3: return QObject::tr("Invalid");
        default: return QString();
        }
    case K::Integer:
    case K::IntText: return QString::number(aValue.toLongLong());
    case K::Text: return aValue.toString();
    case K::Float3: return FixedText(aValue, 3);
    case K::Float2: return FixedText(aValue, 2);
    case K::Float1: return FixedText(aValue, 1);
    }
    return QString();
}

int TmodAgilityModel::rowCount(const QModelIndex &aParent) const
{
    return aParent.isValid() ? 0 : int(FRuns.size());
}

int TmodAgilityModel::columnCount(const QModelIndex &aParent) const
{
    return aParent.isValid() ? 0 : acColumnCount;
}

QVariant TmodAgilityModel::data(const QModelIndex &anIndex, int aRole) const
{
    // Rejects an index of another model, or one with a parent, before the row and column index
    // FRuns and Values without further checks.
    if (!checkIndex(anIndex, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QVariant &value = FRuns[size_t(anIndex.row())].Values[size_t(anIndex.column())];
    const TmodAgilityColumnInfo &info = AgilityColumnInfo(anIndex.column());
    switch (aRole) {
    case Qt::DisplayRole: return AgilityCellText(anIndex.column(), value);
    case RawValueRole: return value;
    case Qt::DecorationRole:
        // The image needs dmGuiUtils; while that is null, a state-0 cell stays blank.
        if (info.Kind == K::State && value.isValid() && value.toInt() == 0 && dmGuiUtils)
            return dmGuiUtils->imgStateMiddle2.Icon(0);
        return {};
    case Qt::TextAlignmentRole:
        return int((info.RightAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    default: return {};
    }
}

QVariant TmodAgilityModel::headerData(int aSection, Qt::Orientation anOrientation, int aRole) const
{
    if (anOrientation != Qt::Horizontal || aSection < 0 || aSection >= acColumnCount)
        return {};
    const TmodAgilityColumnInfo &info = AgilityColumnInfo(aSection);
    switch (aRole) {
    case Qt::DisplayRole: return tr(info.Caption);
    case Qt::TextAlignmentRole:
        return int((info.RightAlignedHeader ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    default: return {};
    }
}

Qt::ItemFlags TmodAgilityModel::flags(const QModelIndex &anIndex) const
{
    if (!anIndex.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// Appending between beginInsertRows and endInsertRows lets the sort proxy and the view learn of
// the new row and sort it into place.
void TmodAgilityModel::AddRun(const TmodAgilityRun &aRun)
{
    const int row = rowCount();
    beginInsertRows(QModelIndex(), row, row);
    FRuns.push_back(aRun);
    endInsertRows();
}

bool TmodAgilitySortModel::lessThan(const QModelIndex &aLeft, const QModelIndex &aRight) const
{
    // The clicked column is never consulted, so every header click sorts by the same two keys and
    // only the direction flips.
    const auto key = [](const QModelIndex &anIndex, int aColumn) {
        return anIndex.siblingAtColumn(aColumn).data(TmodAgilityModel::RawValueRole);
    };
    const QVariant leftState = key(aLeft, acState);
    const QVariant rightState = key(aRight, acState);
    // A null state reads as 0 and sorts with state 0. Example: two runs both in state 2, with
    // times 12.5 and 9.8, put the 9.8 run first in ascending order.
    if (leftState.toInt() != rightState.toInt())
        return leftState.toInt() < rightState.toInt();
    return key(aLeft, acTime).toDouble() < key(aRight, acTime).toDouble();
}
