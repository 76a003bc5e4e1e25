#pragma once

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVariant>

#include <vector>

// How a column of the system-state grids shows its value.
enum class TnukGridCellKind {
    Text,     // the value as text
    Integer,  // a whole number
    Check,    // a check box; the value is a flag
    Progress, // a bar from 0 to the column's maximum with the value as text
};

struct TnukGridColumn
{
    QString Caption;
    TnukGridCellKind Kind = TnukGridCellKind::Text;
    Qt::Alignment Alignment = Qt::AlignLeft | Qt::AlignVCenter;
    // Only for check columns: the user may toggle the box.
    bool UserCheckable = false;
    // Only for progress columns: the bar's maximum until SetProgressMaximum.
    int ProgressMaximum = 100;
};

using TnukGridRow = std::vector<QVariant>;

// A grid of the system-state page. The page hands it the rows it should show
// once a second; the model changes only what differs, so scroll position,
// selection and the current cell survive every refresh.
class TnukStateGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // The maximum of a progress column's bar.
    static constexpr int ProgressMaximumRole = Qt::UserRole + 1;

    explicit TnukStateGridModel(std::vector<TnukGridColumn> aColumns, QObject *aParent = nullptr);

    int rowCount(const QModelIndex &aParent = QModelIndex()) const override;
    int columnCount(const QModelIndex &aParent = QModelIndex()) const override;
    QVariant data(const QModelIndex &anIndex, int aRole = Qt::DisplayRole) const override;
    QVariant headerData(int aSection, Qt::Orientation anOrientation,
                        int aRole = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &anIndex) const override;
    // Only the check state of a user-checkable column can be set; that is a
    // user's change and is announced by CheckedByUser.
    bool setData(const QModelIndex &anIndex, const QVariant &aValue,
                 int aRole = Qt::EditRole) override;

    // Makes the grid show aRows (one value per column each): rows are added
    // or removed at the end only, and the cells that changed are announced
    // as one range. Never announces a user's change.
    void SetRows(std::vector<TnukGridRow> aRows);
    void SetProgressMaximum(int aColumn, int aMaximum);
    int ProgressMaximum(int aColumn) const;

    // The value of a cell as the grid holds it; an invalid value outside.
    QVariant Cell(int aRow, int aColumn) const;
    const TnukGridColumn &Column(int aColumn) const { return FColumns.at(size_t(aColumn)); }

Q_SIGNALS:
    // The user toggled the check box of a user-checkable cell.
    void CheckedByUser(int aRow, int aColumn, bool aChecked);

private:
    bool IsCell(const QModelIndex &anIndex) const;

    std::vector<TnukGridColumn> FColumns;
    std::vector<TnukGridRow> FRows;
};

// A grid of the page: the selection is shown only while the grid has the
// focus.
class TnukStateGridView : public QTableView
{
    Q_OBJECT
public:
    using QTableView::QTableView;

protected:
    void focusInEvent(QFocusEvent *anEvent) override;
    void focusOutEvent(QFocusEvent *anEvent) override;
};

// The cells of the page's grids; selected cells look unselected while their
// grid has no focus.
class TnukStateGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *anOption, const QModelIndex &anIndex) const override;
};

// Check-box cells drawn in the middle of the cell. A user-checkable cell
// toggles on a click anywhere in it (a finger rarely hits the small box) and
// on the space key.
class TnukCheckBoxDelegate : public TnukStateGridDelegate
{
    Q_OBJECT
public:
    using TnukStateGridDelegate::TnukStateGridDelegate;

    void paint(QPainter *aPainter, const QStyleOptionViewItem &anOption,
               const QModelIndex &anIndex) const override;

protected:
    bool editorEvent(QEvent *anEvent, QAbstractItemModel *aModel,
                     const QStyleOptionViewItem &anOption, const QModelIndex &anIndex) override;
};

// Progress-bar cells: a green bar from 0 to the column's maximum, with the
// value written on it.
class TnukProgressBarDelegate : public TnukStateGridDelegate
{
    Q_OBJECT
public:
    using TnukStateGridDelegate::TnukStateGridDelegate;

    void paint(QPainter *aPainter, const QStyleOptionViewItem &anOption,
               const QModelIndex &anIndex) const override;

    // The text written on the bar.
    static QString BarText(const QVariant &aValue);
};
