#pragma once

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QVariant>

#include <array>
#include <vector>

// The columns of the agility-test table, in order.
enum TmodAgilityColumn : int {
    acState,
    acTransponderId,
    acDefinition,
    acAthleteName,
    acNumber,
    acEntry,
    acExit,
    acTime,
    acBestTimeBefore,
    acDistance,
    acMaxSpeed,
    acAverageSpeed,
    acMaxAccel,
    acTimeMS,
    acBestBeforeMS,
    acAglID,
    acTGid,
    acColumnCount
};

// How a column's values are shown.
enum class TmodAgilityCellKind {
    State,   // image for 0, else "Running", "Finished" or "Invalid"
    Integer, // whole number, right-aligned
    IntText, // whole number shown as text, left-aligned
    Text,
    Float3, // "0.000"
    Float2, // "0.00"
    Float1, // "0.0"
};

struct TmodAgilityColumnInfo
{
    const char *Name;
    const char *Caption;
    TmodAgilityCellKind Kind;
    int Width;       // 0: the view's default width
    bool FixedWidth; // the user cannot size it
    bool Visible;    // shown at first
    bool Offered;    // the user may show or hide it from the header
    bool Filtering;  // offers filtering
    bool RightAlignedHeader;
    bool RightAligned;
    int SortIndex; // 0 first key, 1 second, -1 none
};

const TmodAgilityColumnInfo &AgilityColumnInfo(int aColumn);

// The cell text of a value in a column ("" for an empty value).
QString AgilityCellText(int aColumn, const QVariant &aValue);

// One agility-test run.
struct TmodAgilityRun
{
    std::array<QVariant, acColumnCount> Values;
};

// The table of agility-test runs: read-only for the user. The server sends no
// runs yet, so nothing in the program adds any and the page shows the columns
// over an empty table.
class TmodAgilityModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &aParent = QModelIndex()) const override;
    int columnCount(const QModelIndex &aParent = QModelIndex()) const override;
    QVariant data(const QModelIndex &anIndex, int aRole = Qt::DisplayRole) const override;
    QVariant headerData(int aSection, Qt::Orientation anOrientation,
                        int aRole = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &anIndex) const override;

    // Appends a run.
    void AddRun(const TmodAgilityRun &aRun);

    // The raw value of a cell, for sorting.
    static constexpr int RawValueRole = Qt::UserRole + 1;

private:
    std::vector<TmodAgilityRun> FRuns;
};

// Sorts by state, then by time, both ascending.
class TmodAgilitySortModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool lessThan(const QModelIndex &aLeft, const QModelIndex &aRight) const override;
};
