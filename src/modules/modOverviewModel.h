#pragma once

#include "nukDeviationBars.h"
#include "nukSummaryValues.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QVariant>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class TnukPlayers;
class TnukPositionsInfo;

// The columns of the overview table, in band and position order. The names
// are the ones the stored column layout refers to.
enum TmodOverviewColumn : int {
    ocSelect,
    ocTransponderID,
    ocVestID,
    ocImage,
    ocAthleteName,
    ocPlrID,
    ocPictureExists,
    ocOnField,
    ocPositionX,
    ocPositionY,
    ocPositionZ,
    ocSpeed,
    ocHBAbs,
    ocHBPerc,
    ocHBTimePerc,
    ocDistance,
    ocHID,
    ocSprints,
    ocFAAMA,
    ocAccel,
    ocDecel,
    ocTPMaxHB,
    ocAthleteColor,
    ocSpeedIndex,
    ocHBIndex,
    ocAccelIndex,
    ocDecelIndex,
    ocNumberShifts,
    ocAvgTOIShift,
    ocMaxHBRel,
    ocMaxHBAbs,
    ocSpeedMax,
    ocColumnCount
};

// How a column's cells are shown.
enum class TmodOverviewCellKind {
    Check,     // a check box
    Integer,   // whole number
    Float1,    // "0.0"
    Float0,    // "0."
    Thousands, // ",0"
    Text,      // the value as it is
    Picture,   // image bytes
    TimeOfIce, // milliseconds shown as "nn:ss"
};

struct TmodOverviewColumnInfo
{
    const char *Name;
    const char *Caption;
    // The ordinal of the column's summary value for the coloured header
    // (1 to 20), else 0.
    int Tag;
    // The summary value drawn as a deviation bar; soeNone for no bar.
    TnukSummaryValuesEnum Bar;
    int Width;
    bool Hidden;
    // Offered in the column chooser, and may be made visible by a stored
    // layout.
    bool InChooser;
    TmodOverviewCellKind Kind;
    // The averages row is painted plainly in grey.
    bool Plain;
    bool Sortable;
    const char *Hint;
    bool RightAligned;
    // 0 the fixed band on the left, 1 the rest.
    int Band;
};

const TmodOverviewColumnInfo &OverviewColumnInfo(int aColumn);
// The column with that component name, or -1 (exact comparison).
int OverviewColumnByName(const QString &aName);

// "nn:ss" of a duration in milliseconds; whole hours do not show.
QString OverviewTimeOfIceText(double aMilliseconds);
// Halves away from zero, to one decimal.
double OverviewRoundOneDecimal(double aValue);

// The table of the overview: one averages row made by the first update and
// one row per active transponder, updated in place from the live positions.
// Every cell whose look changed is reported (its value, its bar against the
// column's average, its heart-rate zone colour), in blocks of neighbouring
// changed cells over rows and columns and never with an unchanged cell, so
// the views repaint those cells and nothing else; rows come and go with row insertions
// and removals, so the view keeps its scroll position, selection and sorting.
class TmodOverviewModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // The raw value of a cell for sorting and the bars.
    static constexpr int RawValueRole = Qt::UserRole + 1;
    // The decoded picture of an image cell (QImage).
    static constexpr int PictureRole = Qt::UserRole + 2;

    // The bar options of a summary value's column, none while the column
    // shows plain numbers. The bars are laid out here, once per change of a
    // value or of its column's average.
    using TBarColumnFunc
        = std::function<std::optional<TnukDeviationBarColumn>(TnukSummaryValuesEnum)>;
    void SetBarColumnFunc(TBarColumnFunc aFunc);
    // Lays every bar out again (the bar options changed).
    void RefreshBars();

    struct TZoneStyle
    {
        int Tag = 0; // the zone's maximum x 100, rounded
        QColor Color;
    };

    explicit TmodOverviewModel(QObject *aParent = nullptr);

    int rowCount(const QModelIndex &aParent = {}) const override;
    int columnCount(const QModelIndex &aParent = {}) const override;
    QVariant data(const QModelIndex &aIndex, int aRole = Qt::DisplayRole) const override;
    QVariant headerData(int aSection, Qt::Orientation aOrientation,
                        int aRole = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &aIndex) const override;
    bool setData(const QModelIndex &aIndex, const QVariant &aValue, int aRole) override;

    // The stored value of a cell; a null variant for an empty cell.
    QVariant Cell(int aRow, int aColumn) const;
    // The same without a copy; the row and column must exist.
    const QVariant &CellRef(int aRow, int aColumn) const;
    bool IsAveragesRow(int aRow) const;
    int TransponderID(int aRow) const;
    // The first row of a transponder, or -1.
    int RowOfTransponder(int aTPid) const;
    // The first row that shows a player, or -1.
    int RowOfPlayer(int aPlayerID) const;
    int AveragesRow() const { return RowOfTransponder(0); }

    using TIsSelected = std::function<bool(int aTPid)>;
    // One positions reply: the averages row, then every position in list
    // order (appending the active ones without a row, deleting the rows of
    // inactive ones); last, the rows of transponders the reply no longer
    // holds go. aPlayers may be null.
    void UpdatePositions(const TnukPositionsInfo &aPositions, const TnukPlayers *aPlayers,
                         const TIsSelected &aIsSelected, const QByteArray &aUnknownImage);
    // A picture reply for a player.
    void UpdatePlayerPicture(int aPlayerID, const TnukPlayers *aPlayers,
                             const QByteArray &aUnknownImage);
    // The mean of HeartbeatMax x 100 / AthleteMaxHB over the positions with a
    // maximum heart rate above 0 (their sum when fewer than two count).
    // Athletes whose maximum is 10 or less have no relative maximum in their
    // row and are left out here too.
    static double AverageRelativeMaxHeartbeat(const TnukPositionsInfo &aPositions);

    // The live average of a summary value as of the last update, which the
    // bars of its column are drawn against.
    double Average(TnukSummaryValuesEnum soe) const { return FAverages[soe]; }

    // The heart-rate zone colours of the two heart-rate columns.
    void SetZoneStyles(QList<TZoneStyle> aStyles);
    const QList<TZoneStyle> &ZoneStyles() const { return FZoneStyles; }
    // The background of the heart-rate cells of a transponder off the field.
    void SetOffFieldColor(const QColor &aColor) { FOffFieldColor = aColor; }
    // The background of a heart-rate cell; invalid when the cell keeps the
    // table's own.
    QColor HeartRateBackground(int aRow) const;

    // Sets the select check box of every row.
    void SetSelectedFrom(const TIsSelected &aIsSelected);
    // The text the cell shows without a bar, in the column's display format.
    QString DisplayText(int aRow, int aColumn) const;

    // While an update (a positions reply, a new selection, new zones) is
    // under way and its changes go out; ChangesFlushed follows its last one.
    bool InBatch() const { return FInUpdate || FFlushing; }

Q_SIGNALS:
    // The user checked or unchecked a row's select box.
    void SelectChanged(int aRow);
    void ChangesFlushed();

private:
    struct TRecord
    {
        std::array<QVariant, ocColumnCount> Cells;
        QImage Picture;
        // The bar of each bar column; null while the column has none.
        std::array<TnukDeviationBar, ocColumnCount> Bars;
        // The heart-rate cells' background as last reported.
        QColor HeartRateBackground;
    };
    static_assert(ocColumnCount <= 32, "one bit per column in a row's changed set");

    // Writes one cell; a change widens the row's changed range.
    void SetCell(int aRow, int aColumn, double aValue);
    void SetCell(int aRow, int aColumn, int aValue) { SetCell(aRow, aColumn, qint64(aValue)); }
    void SetCell(int aRow, int aColumn, qint64 aValue);
    void SetCell(int aRow, int aColumn, bool aValue);
    void SetCell(int aRow, int aColumn, const QString &aValue);
    void SetCell(int aRow, int aColumn, const QByteArray &aValue);
    template <typename T> void SetTypedCell(int aRow, int aColumn, const T &aValue);
    void MarkChanged(int aRow, int aColumn);
    void SetPicture(int aRow, const QByteArray &aBytes);
    void SetPlayerID(int aRow, qint64 aPlayerID);
    int AppendRow(int aTPid);
    void RemoveRows(int aFirst, int aLast);
    // Removes the rows of transponders not in aReported (the averages row stays).
    void RemoveUnreportedRows(const QSet<int> &aReported);
    void FlushChanges();
    // The cells whose look follows other cells or the averages: bars and
    // heart-rate colours. aAll lays every bar out, not just changed ones.
    void UpdateDependentCells(int aRow, bool aAll);
    void UpdateBarOptions();
    void RefreshDependentCells();
    QImage DecodePicture(const QByteArray &aBytes);

    std::vector<TRecord> FRecords;
    QHash<int, int> FRowOfTransponder;
    // The transponders whose rows show a player.
    QMultiHash<int, int> FTranspondersOfPlayer;
    // The changed columns of each row during an update, one bit each.
    std::vector<std::uint32_t> FChanged;
    // A rectangle of changed cells: lines Top to Bottom, positions First to
    // First + Length - 1 along each line (rows and columns, or the other
    // way round).
    struct TChangedBlock
    {
        int First;
        int Length;
        int Top;
        int Bottom;
    };
    // The blocks of the changed cells, kept from one flush to the next.
    std::vector<TChangedBlock> FBlocksAcross;
    std::vector<TChangedBlock> FBlocksDown;
    bool FInUpdate = false;
    bool FFlushing = false;
    TBarColumnFunc FBarColumn;
    std::array<std::optional<TnukDeviationBarColumn>, SummaryValueCount> FBarOptions{};
    // The summary values whose average changed in the running update.
    std::array<bool, SummaryValueCount> FAverageChanged{};
    QList<TZoneStyle> FZoneStyles;
    QColor FOffFieldColor;
    std::array<double, SummaryValueCount> FAverages{};
    bool FAveragesKnown = false;
    QByteArray FLastPictureBytes;
    QImage FLastPicture;
};

// Keeps the averages row first whatever the sorting, and shows only the
// checked rows while its filter is on.
//
// Rows follow their changed values as with a dynamic sort, but the changes
// of one update of the model (a positions reply: InBatch) are put in order
// once, when they are all in: a dynamic sort re-sorts once per changed row
// that moved, and each of those layout changes makes the table's filters and
// headers walk every row and column again, so a live table sorted by speed
// grew with the square of its athletes.
class TmodOverviewSortModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit TmodOverviewSortModel(QObject *aParent = nullptr);

    bool SelectedOnly() const { return FSelectedOnly; }
    void SetSelectedOnly(bool aValue);

    void setSourceModel(QAbstractItemModel *aModel) override;

protected:
    bool lessThan(const QModelIndex &aLeft, const QModelIndex &aRight) const override;
    bool filterAcceptsRow(int aSourceRow, const QModelIndex &aSourceParent) const override;

private:
    bool Collecting() const;
    void SourceDataChanged(const QModelIndex &aTopLeft, const QModelIndex &aBottomRight,
                           const QList<int> &aRoles);
    // Passes a change of the source on, one signal per run of neighbouring
    // shown rows.
    void ForwardDataChanged(const QModelIndex &aTopLeft, const QModelIndex &aBottomRight,
                            const QList<int> &aRoles);
    void SourceRowsInserted();
    void Settle();
    // The shown row aSecond belongs before the shown row aFirst.
    bool OutOfOrder(int aFirst, int aSecond) const;
    // Whether the shown row at aProxyRow stands right beside its neighbours.
    bool InPlace(int aProxyRow) const;

    bool FSelectedOnly = false;
    // The shown rows of a change, kept for the next one.
    std::vector<int> FShownRows;
    bool FResortPending = false;
    bool FRefilterPending = false;
};
