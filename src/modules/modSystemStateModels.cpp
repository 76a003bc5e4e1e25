/*
 * Implements the grid model, view and delegates of the system-state page. The page hands
 * TnukStateGridModel whole row sets through SetRows, which pads each row to the column count and
 * announces removals, one changed range and insertions. setData accepts only a user's toggle of a
 * check column and reports it through CheckedByUser. The view repaints on each focus change
 * because the delegate base drops the selected look while its grid lacks focus. The check-box
 * delegate draws a centred box and toggles it through setData. The progress delegate reads the
 * column's maximum through ProgressMaximumRole and draws a bar with the value written on it.
 */
#include "modSystemStateModels.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>

TnukStateGridModel::TnukStateGridModel(std::vector<TnukGridColumn> aColumns, QObject *aParent)
    : QAbstractTableModel(aParent)
    , FColumns(std::move(aColumns))
{}

bool TnukStateGridModel::IsCell(const QModelIndex &anIndex) const
{
    // An index from another model or past the current rows or columns is no cell. A valid index
    // already has a non-negative row and column, so only the upper bounds are tested.
    return anIndex.isValid() && anIndex.model() == this && anIndex.row() < int(FRows.size())
           && anIndex.column() < int(FColumns.size());
}

int TnukStateGridModel::rowCount(const QModelIndex &aParent) const
{
    // A flat table: only the invisible root has rows, so a view never asks for children.
    return aParent.isValid() ? 0 : int(FRows.size());
}

int TnukStateGridModel::columnCount(const QModelIndex &aParent) const
{
    return aParent.isValid() ? 0 : int(FColumns.size());
}

QVariant TnukStateGridModel::Cell(int aRow, int aColumn) const
{
    if (aRow < 0 || aRow >= int(FRows.size()) || aColumn < 0 || aColumn >= int(FColumns.size()))
        return {};
    const TnukGridRow &row = FRows[size_t(aRow)];
    // Rows from SetRows are padded to the column count, so the last test only matters for a
    // shorter row.
    return size_t(aColumn) < row.size() ? row[size_t(aColumn)] : QVariant();
}

QVariant TnukStateGridModel::data(const QModelIndex &anIndex, int aRole) const
{
    if (!IsCell(anIndex))
        return {};
    const TnukGridColumn &column = FColumns[size_t(anIndex.column())];
    const QVariant value = Cell(anIndex.row(), anIndex.column());
    switch (aRole) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // A check column shows no text, so the view does not write the flag's value beside the
        // box.
        if (column.Kind == TnukGridCellKind::Check)
            return {};
        // Text columns are always turned into strings. Integer and progress columns pass the raw
        // value, so the view or the progress delegate formats the number.
        if (column.Kind == TnukGridCellKind::Text)
            return value.toString();
        return value;
    case Qt::CheckStateRole:
        if (column.Kind != TnukGridCellKind::Check)
            return {};
        return int(value.toBool() ? Qt::Checked : Qt::Unchecked);
    // The alignment comes from the column, not the cell, so a column always lines up the same way.
    case Qt::TextAlignmentRole: return int(column.Alignment);
    case ProgressMaximumRole:
        if (column.Kind != TnukGridCellKind::Progress)
            return {};
        // Read by TnukProgressBarDelegate::paint, which draws the bar from 0 to this value.
        return column.ProgressMaximum;
    default: return {};
    }
}

QVariant TnukStateGridModel::headerData(int aSection, Qt::Orientation anOrientation,
                                        int aRole) const
{
    if (anOrientation != Qt::Horizontal || aSection < 0 || aSection >= int(FColumns.size()))
        return QAbstractTableModel::headerData(aSection, anOrientation, aRole);
    // The tool tip names a column whose caption its width cuts.
    if (aRole == Qt::DisplayRole || aRole == Qt::ToolTipRole)
        return FColumns[size_t(aSection)].Caption;
    return {};
}

Qt::ItemFlags TnukStateGridModel::flags(const QModelIndex &anIndex) const
{
    if (!IsCell(anIndex))
        return Qt::NoItemFlags;
    // There is no ItemIsEditable flag, so no cell ever opens an editor. The only change a user can
    // make is a toggle through the check-box delegate.
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    const TnukGridColumn &column = FColumns[size_t(anIndex.column())];
    if (column.Kind == TnukGridCellKind::Check && column.UserCheckable)
        result |= Qt::ItemIsUserCheckable;
    return result;
}

bool TnukStateGridModel::setData(const QModelIndex &anIndex, const QVariant &aValue, int aRole)
{
    if (aRole != Qt::CheckStateRole || !IsCell(anIndex))
        return false;
    const TnukGridColumn &column = FColumns[size_t(anIndex.column())];
    if (column.Kind != TnukGridCellKind::Check || !column.UserCheckable)
        return false;
    TnukGridRow &row = FRows[size_t(anIndex.row())];
    // The row is padded before it is written, so the index of the last column is always in range.
    if (row.size() < FColumns.size())
        row.resize(FColumns.size());
    const bool checked = aValue.toInt() == Qt::Checked;
    row[size_t(anIndex.column())] = checked;
    // dataChanged repaints the box. CheckedByUser then tells the page, which can send the change
    // on. SetRows never emits it, so a refresh is never taken for the user's click.
    Q_EMIT dataChanged(anIndex, anIndex, {Qt::CheckStateRole});
    Q_EMIT CheckedByUser(anIndex.row(), anIndex.column(), checked);
    return true;
}

void TnukStateGridModel::SetRows(std::vector<TnukGridRow> aRows)
{
    // Each row is padded (or cut) to the column count first, so the comparisons below compare like
    // with like.
    for (TnukGridRow &row : aRows)
        row.resize(FColumns.size());
    const int oldCount = int(FRows.size());
    const int newCount = int(aRows.size());
    // Shrinking happens first, so the loop below only touches rows that stay. For example, with 5
    // old rows and 3 new ones, rows 3 and 4 are removed and rows 0 to 2 are compared.
    if (newCount < oldCount) {
        beginRemoveRows(QModelIndex(), newCount, oldCount - 1);
        FRows.resize(size_t(newCount));
        endRemoveRows();
    }
    int first = -1;
    int last = -1;
    const int kept = std::min(oldCount, newCount);
    for (int r = 0; r < kept; ++r) {
        // Only differing rows are replaced, but one range from the first to the last changed row
        // is announced. Unchanged rows between them repaint too, which is harmless.
        if (FRows[size_t(r)] != aRows[size_t(r)]) {
            FRows[size_t(r)] = std::move(aRows[size_t(r)]);
            if (first < 0)
                first = r;
            last = r;
        }
    }
    if (first >= 0)
        Q_EMIT dataChanged(index(first, 0), index(last, columnCount() - 1));
    // New rows come after the changed range is announced, so the range covers only rows the view
    // already knew. For example, with 2 old rows and 4 new ones, rows 2 and 3 are inserted at the
    // end.
    if (newCount > oldCount) {
        beginInsertRows(QModelIndex(), oldCount, newCount - 1);
        for (int r = oldCount; r < newCount; ++r)
            FRows.push_back(std::move(aRows[size_t(r)]));
        endInsertRows();
    }
}

void TnukStateGridModel::SetProgressMaximum(int aColumn, int aMaximum)
{
    if (aColumn < 0 || aColumn >= int(FColumns.size()))
        return;
    TnukGridColumn &column = FColumns[size_t(aColumn)];
    // An unchanged maximum announces nothing, so a page can set it on each refresh for free.
    if (column.ProgressMaximum == aMaximum)
        return;
    column.ProgressMaximum = aMaximum;
    if (!FRows.empty())
        Q_EMIT dataChanged(index(0, aColumn), index(rowCount() - 1, aColumn),
                           {ProgressMaximumRole});
}

int TnukStateGridModel::ProgressMaximum(int aColumn) const
{
    // at() throws std::out_of_range for a column that does not exist.
    return FColumns.at(size_t(aColumn)).ProgressMaximum;
}

// --- view and delegates -----------------------------------------------------

void TnukStateGridView::focusInEvent(QFocusEvent *anEvent)
{
    QTableView::focusInEvent(anEvent);
    // The delegate's look depends on focus, so the whole viewport repaints on gaining it.
    viewport()->update();
}

void TnukStateGridView::focusOutEvent(QFocusEvent *anEvent)
{
    QTableView::focusOutEvent(anEvent);
    // Same on losing focus, so the selection disappears at once.
    viewport()->update();
}

void TnukStateGridDelegate::initStyleOption(QStyleOptionViewItem *anOption,
                                            const QModelIndex &anIndex) const
{
    QStyledItemDelegate::initStyleOption(anOption, anIndex);
    // Only the look changes; the view's selection model keeps its selection.
    if (anOption->widget && !anOption->widget->hasFocus())
        anOption->state &= ~QStyle::State_Selected;
}

// --- check boxes ------------------------------------------------------------

namespace {

QRect CheckIndicatorRect(const QStyleOptionViewItem &anOption)
{
    const QStyle *style = anOption.widget ? anOption.widget->style() : QApplication::style();
    QStyleOptionButton button;
    // The style is asked for the indicator with the whole cell as the button's rect, so only the
    // indicator's size is used from its answer.
    button.rect = anOption.rect;
    const QRect indicator
        = style->subElementRect(QStyle::SE_CheckBoxIndicator, &button, anOption.widget);
    QRect centred(QPoint(0, 0), indicator.size());
    // The indicator keeps the style's size but moves to the centre of the cell.
    centred.moveCenter(anOption.rect.center());
    return centred;
}

} // namespace

void TnukCheckBoxDelegate::paint(QPainter *aPainter, const QStyleOptionViewItem &anOption,
                                 const QModelIndex &anIndex) const
{
    QStyleOptionViewItem option = anOption;
    initStyleOption(&option, anIndex);
    const QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    // The cell's background and selection without its own check mark.
    option.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    option.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &option, aPainter, option.widget);

    QStyleOptionButton check;
    check.rect = CheckIndicatorRect(anOption);
    // Drawn as enabled even for read-only columns, so a flag the user cannot toggle does not look
    // greyed out.
    check.state = QStyle::State_Enabled;
    check.state |= anIndex.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On
                                                                           : QStyle::State_Off;
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &check, aPainter, option.widget);
}

bool TnukCheckBoxDelegate::editorEvent(QEvent *anEvent, QAbstractItemModel *aModel,
                                       const QStyleOptionViewItem &anOption,
                                       const QModelIndex &anIndex)
{
    const Qt::ItemFlags itemFlags = aModel->flags(anIndex);
    // Read-only or disabled cells take no events, so the view handles clicks on them as usual.
    if (!(itemFlags & Qt::ItemIsUserCheckable) || !(itemFlags & Qt::ItemIsEnabled))
        return false;
    switch (anEvent->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // Taken here so that a double tap does not toggle twice; the release
        // toggles.
        const auto *mouse = static_cast<QMouseEvent *>(anEvent);
        // The hit test is the whole cell rect, not the small indicator.
        return mouse->button() == Qt::LeftButton
               && anOption.rect.contains(mouse->position().toPoint());
    }
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(anEvent);
        if (mouse->button() != Qt::LeftButton
            || !anOption.rect.contains(mouse->position().toPoint()))
            return false;
        // A release with the left button inside the cell falls through to the toggle below.
        break;
    }
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(anEvent);
        // Only space and Select toggle. Other keys go back to the view for navigation.
        if (key->key() != Qt::Key_Space && key->key() != Qt::Key_Select)
            return false;
        break;
    }
    default: return false;
    }
    const bool checked = anIndex.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    // Flips the current state. The model's setData then emits CheckedByUser.
    return aModel->setData(anIndex, int(checked ? Qt::Unchecked : Qt::Checked), Qt::CheckStateRole);
}

// --- progress bars ----------------------------------------------------------

QString TnukProgressBarDelegate::BarText(const QVariant &aValue)
{
    // A double is written with up to 15 significant digits, so 12.5 shows as "12.5". Any other
    // value is written as a whole number, and an invalid value shows as "0".
    if (aValue.typeId() == QMetaType::Double)
        return QString::number(aValue.toDouble(), 'g', 15);
    return QString::number(aValue.toLongLong());
}

void TnukProgressBarDelegate::paint(QPainter *aPainter, const QStyleOptionViewItem &anOption,
                                    const QModelIndex &anIndex) const
{
    QStyleOptionViewItem item = anOption;
    initStyleOption(&item, anIndex);
    const QStyle *style = item.widget ? item.widget->style() : QApplication::style();
    item.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &item, aPainter, item.widget);

    const QVariant value = anIndex.data(Qt::DisplayRole);
    // A negative maximum is treated as 0.
    const int maximum = std::max(0, anIndex.data(TnukStateGridModel::ProgressMaximumRole).toInt());
    QStyleOptionProgressBar bar;
    // The bar is inset 2 pixels left and right and 3 top and bottom, so neighbouring cells' bars
    // do not touch.
    bar.rect = anOption.rect.adjusted(2, 3, -2, -3);
    bar.state = QStyle::State_Enabled | QStyle::State_Horizontal;
    bar.direction = anOption.direction;
    bar.fontMetrics = anOption.fontMetrics;
    bar.palette = anOption.palette;
    bar.palette.setColor(QPalette::Highlight, QColor(0x2E, 0xA0, 0x43));
    bar.palette.setColor(QPalette::HighlightedText, Qt::white);
    // A bar without a range would be drawn as a busy indicator.
    bar.minimum = 0;
    bar.maximum = std::max(1, maximum);
    // The value is cut to the range, but the text keeps it. For example, a maximum of 100 and a
    // value of 130 give a full bar reading "130". A maximum of 0 gives an empty bar over the range
    // 0 to 1.
    bar.progress = maximum > 0 ? std::clamp(int(value.toDouble()), 0, maximum) : 0;
    bar.text = BarText(value);
    bar.textVisible = true;
    bar.textAlignment = Qt::AlignCenter;
    style->drawControl(QStyle::CE_ProgressBar, &bar, aPainter, item.widget);
}
