#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <vector>

class TnukDataSetInfo;
class TnukEventInfo;
class TnukPreparedExerciseInfo;

// A duration, rest time or time stamp in milliseconds as the page shows it:
// "n:ss" below an hour, "h:nn:ss" with total hours from then on, nothing for
// a negative value or a cell without a number.
QString MarkersTimeText(const QVariant &aValue);

// Whether two GUID texts name the same GUID: the server's and our own fresh
// ones may differ in case.
bool SameGUID(const QString &aLeft, const QString &aRight);

// One part row under an exercise. Times stay empty until the server reports them.
struct TmodMarkersPart
{
    int ID = 0;
    QString Name;
    QVariant DurationMS;
    QVariant RestTimeMS;
};

// One exercise row: a data-set exercise or a prepared exercise not yet started.
struct TmodMarkersExercise
{
    QString Name;
    int ID = 0; // 0 for a prepared exercise not matched to one of the data set
    bool Visible = true;
    QString GUID; // with braces; empty until known
    qint64 Sorting = 0;
    QString Remark;
    std::vector<TmodMarkersPart> Parts;
};

// Sorting of the rows that have no begin time: after every begun exercise,
// in list order.
inline constexpr qint64 kUnbegunSorting = 0x3FFFFFFF;

// The rows of the prepared exercises that have parts, in list order, each
// with placeholder parts "Part 1".."Part n"; the names of those without parts
// go to aChoices (the exercises that can be started by name).
std::vector<TmodMarkersExercise> PreparedExerciseRows(const TnukPreparedExerciseInfo &aPrepared,
                                                      QStringList &aChoices);

// Merges the data set's exercises into aRows: by GUID first, else by name into
// a row that has no GUID yet, else as a new row. Matched rows take the
// exercise's ID, sorting, visibility, remark and parts; parts only grow.
void MergeExercises(std::vector<TmodMarkersExercise> &aRows, const TnukDataSetInfo &aDataSet);

// One row of the marker grid.
struct TmodMarkerRow
{
    int Symbol = 0;
    QString Name;
    int TimeMS = 0;
    QString Part;
    int PartTimeMS = 0;
};

// The marker rows of the event list, each with the last other event before
// it as its part ("Begin dataset" before any). Sorts the list by time first.
std::vector<TmodMarkerRow> MarkerRows(TnukEventInfo &anEvents);

// The 33 marker symbols in the order the symbol groups show them.
std::vector<int> MarkerSymbolItems();

// A table whose rows are replaced as a whole but change in place: rows that
// stay are announced as changed, the rest as inserted or removed at the end,
// so views keep their scroll position and selection.
class TmodMarkersTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

protected:
    // aApplyContent, when given, switches the data the rows refer to; it runs
    // once the removed rows are gone and before the new ones come.
    template <class TRow, class TApply>
    void ReplaceRows(std::vector<TRow> &aRows, std::vector<TRow> aNew, TApply aApplyContent)
    {
        const int oldCount = int(aRows.size());
        const int newCount = int(aNew.size());
        const int common = std::min(oldCount, newCount);
        if (newCount < oldCount) {
            beginRemoveRows(QModelIndex(), newCount, oldCount - 1);
            aRows.erase(aRows.begin() + newCount, aRows.end());
            endRemoveRows();
        }
        aApplyContent();
        std::copy(aNew.begin(), aNew.begin() + common, aRows.begin());
        if (common > 0)
            Q_EMIT dataChanged(index(0, 0), index(common - 1, columnCount() - 1));
        if (newCount > oldCount) {
            beginInsertRows(QModelIndex(), oldCount, newCount - 1);
            aRows.insert(aRows.end(), aNew.begin() + common, aNew.end());
            endInsertRows();
        }
    }
};

// The exercise grid: each exercise row followed by its remark (a preview
// row of its own, when the exercise has one) and its part rows, the
// exercises sorted ascending on their sorting. Exercise rows carry the
// "Visible" switch and the remark, start and stop buttons; part rows their
// name, duration and rest time under the same columns; a remark row the
// remark in its first cell, which the grid spans across its width.
class TmodExercisesModel : public TmodMarkersTableModel
{
    Q_OBJECT
public:
    enum TColumn { ecName, ecVisible, ecRemark, ecStart, ecStop, ecColumnCount };
    // Data roles besides the standard ones.
    static constexpr int IsPartRole = Qt::UserRole + 1;
    static constexpr int RemarkRole = Qt::UserRole + 2;
    static constexpr int IsRemarkRole = Qt::UserRole + 3;

    using TmodMarkersTableModel::TmodMarkersTableModel;

    int rowCount(const QModelIndex &aParent = QModelIndex()) const override;
    int columnCount(const QModelIndex &aParent = QModelIndex()) const override;
    QVariant data(const QModelIndex &anIndex, int aRole = Qt::DisplayRole) const override;
    QVariant headerData(int aSection, Qt::Orientation anOrientation,
                        int aRole = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &anIndex) const override;
    // The user's switch of "Visible"; announced by VisibleToggled.
    bool setData(const QModelIndex &anIndex, const QVariant &aValue, int aRole) override;

    // The pictures of the remark, start and stop buttons.
    void SetButtonIcons(const QIcon &aRemark, const QIcon &aStart, const QIcon &aStop);

    // Replaces the exercises, sorted (stably) on their sorting.
    void SetExercises(std::vector<TmodMarkersExercise> aExercises);
    const std::vector<TmodMarkersExercise> &Exercises() const { return FExercises; }
    int ExerciseCount() const { return int(FExercises.size()); }
    // The exercise a grid row belongs to (its own or its part's), -1 outside.
    int ExerciseOfRow(int aRow) const;
    // The grid row of an exercise.
    int RowOfExercise(int anExercise) const;
    // Whether a grid row is the remark preview of its exercise.
    bool IsRemarkRow(int aRow) const;
    // Keeps a GUID the start or stop action made for a row.
    void SetExerciseGUID(int anExercise, const QString &aGUID);

Q_SIGNALS:
    void VisibleToggled(int anExercise, bool aVisible);
    // The rows were replaced; the remark rows may be others now.
    void RowsReplaced();

private:
    static constexpr int ExerciseRow = -1;
    static constexpr int RemarkRow = -2;
    struct TRow
    {
        int Exercise = 0;
        int Part = ExerciseRow; // a part's index, or ExerciseRow or RemarkRow
    };

    QIcon FRemarkIcon;
    QIcon FStartIcon;
    QIcon FStopIcon;
    std::vector<TmodMarkersExercise> FExercises;
    std::vector<TRow> FRows;
    std::vector<int> FFirstRow; // grid row of each exercise
};

// The marker grid, read-only.
class TmodMarkersModel : public TmodMarkersTableModel
{
    Q_OBJECT
public:
    enum TColumn { mcSymbol, mcName, mcTime, mcPart, mcPartTime, mcColumnCount };
    // The symbol number of a row (its picture is the decoration).
    static constexpr int SymbolRole = Qt::UserRole + 1;

    using TmodMarkersTableModel::TmodMarkersTableModel;

    int rowCount(const QModelIndex &aParent = QModelIndex()) const override;
    int columnCount(const QModelIndex &aParent = QModelIndex()) const override;
    QVariant data(const QModelIndex &anIndex, int aRole = Qt::DisplayRole) const override;
    QVariant headerData(int aSection, Qt::Orientation anOrientation,
                        int aRole = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &anIndex) const override;

    // The symbols the "Symbol" column can show, each with its picture; a
    // symbol that is none of them shows no picture.
    void SetSymbols(const std::vector<int> &aSymbols, const std::vector<QIcon> &anIcons);
    void SetMarkers(std::vector<TmodMarkerRow> aMarkers);
    const std::vector<TmodMarkerRow> &Markers() const { return FMarkers; }

private:
    std::vector<TmodMarkerRow> FMarkers;
    std::vector<QIcon> FSymbolIcons; // by symbol number; null where no item shows it
};
