#pragma once

#include "nukBandedHeaderView.h"
#include "nukDataSetInfo.h"
#include "nukSummaryValues.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QSortFilterProxyModel>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TnukPlayers;

// The columns of the band "Athletes", before the value columns of the parts.
enum TmodExerciseInfoFixedColumn : int {
    ecTPid,          // hidden: the row key, 0 in the average row
    ecSelect,        // check box
    ecAthleteName,   //
    ecAthleteImage,  // the player's picture
    ecPictureExists, // hidden: -1 while the picture state is unknown
    ecFixedCount
};

// What the table keeps with an exercise part (as the part's tag object): the
// number the part got when its band was made, which chooses its colour, and
// which start of the table made it, so that a part object the table has not
// seen since its last start is given a new one.
class TnukPartGridData : public TnukTagObject
{
public:
    int FPartNumber = 0;
    quint64 FGrid = 0;
};

// "nn:ss" of a duration under one hour, else "h:nn:ss" (hours in total).
QString ExerciseInfoTimeText(qint64 aMilliseconds);
// The colour of a part's band, by the order in which part bands were made.
QColor ExerciseInfoPartColor(int aPartNumber);
// A value clearly above (1) or below (-1) the average, else 0: more than 1
// beyond the average moved by aDeviation percent of it.
int ExerciseInfoDeviation(double aValue, double anAverage, double aDeviation);

// The exercise-info table: an average row first, then one row per athlete in
// the order they were first reported; the band "Athletes" with its columns,
// then per exercise a band, per part a band with its "Time: " and "Rest: "
// bands and one column per summary value shown (a part with none shown gets
// one column without a value, which gives its bands their width). Between
// two starts of the table bands, columns and rows only grow (a part's first
// band of part 0 apart), and every change goes out as inserted or removed
// rows and columns, changed cells and changed header data, never as a reset.
class TmodExerciseInfoModel : public QAbstractTableModel, public InukBandSource
{
    Q_OBJECT
public:
    static constexpr int RawValueRole = Qt::UserRole + 1;
    static constexpr int PictureRole = Qt::UserRole + 2;
    static constexpr int TimeBandTag = -2;
    static constexpr int RestBandTag = -3;
    static constexpr int BandLevels = 4;
    static constexpr int ValueColumnWidth = 60;

    explicit TmodExerciseInfoModel(QObject *aParent = nullptr);
    ~TmodExerciseInfoModel() override;

    int rowCount(const QModelIndex &aParent = {}) const override;
    int columnCount(const QModelIndex &aParent = {}) const override;
    QVariant data(const QModelIndex &aIndex, int aRole = Qt::DisplayRole) const override;
    QVariant headerData(int aSection, Qt::Orientation aOrientation,
                        int aRole = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &aIndex) const override;

    // InukBandSource
    int BandLevelCount() const override { return BandLevels; }
    int BandCount() const override { return int(FBands.size()); }
    TnukHeaderBand Band(int aIndex) const override;
    // The band with that tag among the root bands (aParentTag unset) or
    // among the child bands of the first band of any level tagged
    // aParentTag; -1 if none.
    int BandIndex(int aTag, std::optional<int> aParentTag = std::nullopt) const;

    using TIsSelected = std::function<bool(int aTPid)>;
    // Empties the table: rows, value columns and every band but "Athletes".
    void ClearGrid();
    // Brings the table up to the data set; starts it afresh when it is empty
    // or the data set's recording changed. aScaleFactor widens the value
    // columns made now (at least 1).
    void FillFromDataSet(TnukDataSetInfo &aSet, const TnukPlayers *aPlayers,
                         const TIsSelected &aIsSelected, const QByteArray &aUnknownImage,
                         double aScaleFactor);

    // Widens the value columns already made, and those made later, for a
    // new scale (at least 1).
    void SetAddFactor(double aScaleFactor);

    int TransponderID(int aRow) const { return FRecords.at(size_t(aRow)).TPid; }
    int RowOfTransponder(int aTPid) const { return FRowOf.value(aTPid, -1); }
    bool IsSelected(int aRow) const { return FRecords.at(size_t(aRow)).Select; }
    void SetSelected(int aRow, bool aValue);
    void SetSelectedFrom(const TIsSelected &aIsSelected);
    // The value of a value cell; NaN when it is empty.
    double Value(int aRow, int aColumn) const;

    bool IsValueColumn(int aColumn) const;
    // The column without a value that a part with no value shown gets, so
    // that its bands have a width to be drawn in.
    bool IsPartFillerColumn(int aColumn) const;
    TnukSummaryValuesEnum ColumnSOE(int aColumn) const;
    // The combined part id of a value column's part, 0 for other columns.
    int ColumnPartID(int aColumn) const;
    // The width of a part's column (a value or filler column); 0 for the others.
    int ColumnWidth(int aColumn) const;
    // The column of a part's summary value, or -1.
    int ColumnOf(int anExercisePartID, TnukSummaryValuesEnum soe) const;
    // The average a value column's bars are drawn against, in the cells' unit
    // (HI HR time in minutes; the maximum speed in m/s, which the bar scales);
    // nothing when the part is no longer in the data set.
    std::optional<double> BarAverage(int aColumn) const;
    // The summary values of the first and last column of the parts made last.
    TnukSummaryValuesEnum FirstColumnSOE() const { return FFirstColumnSOE; }
    TnukSummaryValuesEnum LastColumnSOE() const { return FLastColumnSOE; }
    int PartsCount() const { return FPartsCount; }

private:
    struct TBand;
    struct TColumn
    {
        TBand *Band = nullptr;
        TnukSummaryValuesEnum Soe = soeNone;
        int Width = 0;
    };
    struct TRecord
    {
        int TPid = 0;
        int PlayerID = 0; // of the athlete's first entry
        QString Name;
        bool Select = false;
        QByteArray Image;
        QImage Picture;
        int PictureExists = -1;
        std::vector<double> Values;
    };

    TBand *AddRootBand(int aTag, const QString &aCaption);
    TBand *AddChildBand(TBand *aParent, int aTag, const QString &aCaption);
    TBand *AddPartBand(TBand *anExerciseBand, TnukExercisePartData &aPart);
    void FreeBandTree(TBand *aBand);
    void DeleteBand(TBand *aBand);
    void RebuildSpans();
    void SetCaption(TBand *aBand, const QString &aCaption);
    void UpdatePlayerRow(TBand *aPartBand, const TnukExercisePlayerData &aData,
                         const TIsSelected &aIsSelected);
    void UpdatePictures(const TnukPlayers *aPlayers, const QByteArray &aUnknownImage);
    void SetPartAverages(TBand *aPartBand, const TnukExercisePartData &aPart, int aRow);
    void SetCellValue(TBand *aPartBand, int aRow, TnukSummaryValuesEnum soe, double aValue);
    void SetImage(int aRow, const QByteArray &aBytes);
    int AppendRow(int aTPid, const QString &aName, bool aSelect);
    void MarkChanged(int aRow, int aColumn);
    void FlushChanges();
    QImage DecodePicture(const QByteArray &aBytes);
    QVariant BackgroundOf(int aRow, int aColumn) const;

    std::vector<std::unique_ptr<TBand>> FBands;
    std::vector<TBand *> FRoots;
    QHash<int, TBand *> FExerciseBands;
    std::vector<TColumn> FColumns;
    std::vector<TRecord> FRecords;
    QHash<int, int> FRowOf;
    struct TChanged
    {
        int First = -1;
        int Last = -1;
    };
    std::vector<TChanged> FChanged;
    bool FBandsChanged = false;
    const TnukDataSetInfo *FDataSet = nullptr;
    int FPartsCount = 0;
    double FAddFactor = 1;
    quint64 FGrid = 1;
    TnukSummaryValuesEnum FFirstColumnSOE = soeNone;
    TnukSummaryValuesEnum FLastColumnSOE = soeNone;
    QByteArray FLastPictureBytes;
    QImage FLastPicture;
};

// Shows only the checked rows while its filter is on ("Show selected only"),
// and sorts: value columns by their numbers (empty cells first), the others
// by their text.
class TmodExerciseInfoFilter : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    bool SelectedOnly() const { return FSelectedOnly; }
    void SetSelectedOnly(bool aValue);

protected:
    bool filterAcceptsRow(int aSourceRow, const QModelIndex &aSourceParent) const override;
    bool lessThan(const QModelIndex &aLeft, const QModelIndex &aRight) const override;

private:
    bool FSelectedOnly = false;
};
