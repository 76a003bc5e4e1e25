/*
 * Holds and checks the rows of the settings page's server grid, and supplies the grid's port
 * editor, delete-cell painting and tracking of the open cell editor. The three Problem checks
 * return an empty text for a good value; setData uses them for single cell edits and RowProblem
 * for whole rows, so both refuse the same values with the same sentence. A refused edit leaves the
 * row unchanged and emits Rejected with the reason, while an accepted one emits dataChanged. The
 * view remembers the editor it opened, so PostEdit and CancelEdit can commit or drop it later.
 */
#include "modSettingsModels.h"

#include "nukGUIUtils.h"
#include "nukWebInterfaceClient.h"

#include <QPainter>
#include <QSpinBox>

#include <limits>

namespace {

// Both bounds are inclusive; kMinPort is also the port handed to ServerURL when only an address is
// being checked.
constexpr int kMinPort = 1;
constexpr int kMaxPort = 65535;

// One caption per column, in TmodSettingsServerColumn order; the hidden GUID column has none.
const char *const kCaptions[scColumnCount] = {"Default", "Name", "IP", "Port", "Delete", ""};

} // namespace

QString ServerNameProblem(const QString &aName)
{
    // A name made only of spaces counts as empty, so "   " is refused.
    if (aName.trimmed().isEmpty())
        return QObject::tr("Enter a name for the server.");
    return QString();
}

QString ServerAddressProblem(const QString &anAddress)
{
    const QString address = anAddress.trimmed();
    if (address.isEmpty())
        return QObject::tr("Enter the server's IP address or host name.");
    // The data manager builds request addresses the same way; an address it
    // would not use is refused here.
    if (TnukWebInterfaceClient::ServerURL(address, kMinPort).isEmpty())
        return QObject::tr("\"%1\" is neither an IP address nor a host name.").arg(anAddress);
    return QString();
}

QString ServerPortProblem(int aPort)
{
    // For example 0 and 65536 are refused, while 1 and 65535 pass.
    if (aPort < kMinPort || aPort > kMaxPort)
        return QObject::tr("The port must be a whole number from %1 to %2.")
            .arg(kMinPort)
            .arg(kMaxPort);
    return QString();
}

// --- TmodSettingsServerModel

int TmodSettingsServerModel::rowCount(const QModelIndex &aParent) const
{
    // A flat table: any valid parent, i.e. a cell, has no child rows.
    return aParent.isValid() ? 0 : int(FRows.size());
}

int TmodSettingsServerModel::columnCount(const QModelIndex &aParent) const
{
    return aParent.isValid() ? 0 : scColumnCount;
}

QVariant TmodSettingsServerModel::data(const QModelIndex &anIndex, int aRole) const
{
    // checkIndex refuses indexes that are invalid, out of range or from another model, so the
    // FRows access below stays in bounds.
    if (!checkIndex(anIndex, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const TmodSettingsServerRow &row = FRows[size_t(anIndex.row())];
    switch (anIndex.column()) {
    case scDefault:
        // The default column shows only a check box, never text.
        if (aRole == Qt::CheckStateRole)
            return row.IsDefault ? Qt::Checked : Qt::Unchecked;
        break;
    case scName:
        if (aRole == Qt::DisplayRole || aRole == Qt::EditRole)
            return row.Name;
        break;
    case scIP:
        if (aRole == Qt::DisplayRole || aRole == Qt::EditRole)
            return row.IP;
        break;
    case scPort:
        if (aRole == Qt::DisplayRole || aRole == Qt::EditRole)
            return row.Port;
        if (aRole == Qt::TextAlignmentRole)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        break;
    case scDelete:
        if (aRole == Qt::ToolTipRole)
            return tr("Delete this server");
        break;
    case scGUID:
        // The GUID is readable for display only; flags gives this column no edit flag.
        if (aRole == Qt::DisplayRole)
            return row.GUID;
        break;
    default: break;
    }
    return {};
}

QVariant TmodSettingsServerModel::headerData(int aSection, Qt::Orientation anOrientation,
                                             int aRole) const
{
    if (anOrientation != Qt::Horizontal || aSection < 0 || aSection >= scColumnCount)
        return {};
    if (aRole == Qt::DisplayRole)
        return tr(kCaptions[aSection]);
    return {};
}

Qt::ItemFlags TmodSettingsServerModel::flags(const QModelIndex &anIndex) const
{
    if (!anIndex.isValid())
        return Qt::NoItemFlags;
    // Every valid cell is enabled and selectable; only name, address and port become editable and
    // only the default cell checkable.
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    switch (anIndex.column()) {
    case scDefault: f |= Qt::ItemIsUserCheckable; break;
    case scName:
    case scIP:
    case scPort: f |= Qt::ItemIsEditable; break;
    default: break;
    }
    return f;
}

bool TmodSettingsServerModel::setData(const QModelIndex &anIndex, const QVariant &aValue, int aRole)
{
    if (!checkIndex(anIndex, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    const int r = anIndex.row();
    TmodSettingsServerRow &row = FRows[size_t(r)];
    QString problem;
    switch (anIndex.column()) {
    case scDefault:
        if (aRole != Qt::CheckStateRole)
            return false;
        // SetDefaultRow emits dataChanged for each row whose mark it changes, so this returns
        // before the common emission below.
        SetDefaultRow(r, aValue.toInt() == Qt::Checked);
        return true;
    case scName:
        if (aRole != Qt::EditRole)
            return false;
        problem = ServerNameProblem(aValue.toString());
        if (problem.isEmpty())
            row.Name = aValue.toString().trimmed();
        break;
    case scIP:
        if (aRole != Qt::EditRole)
            return false;
        // The value is trimmed before the check and before storing, so " host " is kept as "host".
        problem = ServerAddressProblem(aValue.toString().trimmed());
        if (problem.isEmpty())
            row.IP = aValue.toString().trimmed();
        break;
    case scPort: {
        if (aRole != Qt::EditRole)
            return false;
        bool ok = false;
        const int port = aValue.toInt(&ok);
        // A value that does not convert to a number is checked as port 0, so it gets the range
        // message.
        problem = ServerPortProblem(ok ? port : 0);
        if (problem.isEmpty())
            row.Port = port;
        break;
    }
    default: return false;
    }
    // The signal carries row and column so the page can name and focus the refused cell.
    if (!problem.isEmpty()) {
        Q_EMIT Rejected(r, anIndex.column(), problem);
        return false;
    }
    Q_EMIT dataChanged(anIndex, anIndex);
    return true;
}

void TmodSettingsServerModel::SetDefaultRow(int aRow, bool aValue)
{
    if (aRow < 0 || aRow >= rowCount())
        return;
    for (int r = 0; r < rowCount(); ++r) {
        TmodSettingsServerRow &row = FRows[size_t(r)];
        // Setting a mark clears all others; clearing one leaves the rest as they are. Example:
        // marks [on, off, off] with SetDefaultRow(2, true) become [off, off, on], with two
        // dataChanged signals.
        const bool mark = r == aRow ? aValue : (aValue ? false : row.IsDefault);
        if (row.IsDefault == mark)
            continue;
        row.IsDefault = mark;
        const QModelIndex cell = index(r, scDefault);
        Q_EMIT dataChanged(cell, cell, {Qt::CheckStateRole});
    }
}

void TmodSettingsServerModel::SetRows(std::vector<TmodSettingsServerRow> aRows)
{
    // Removal and insertion are separate blocks, each skipped for an empty range, since an empty
    // begin*Rows range is not allowed.
    if (!FRows.empty()) {
        beginRemoveRows(QModelIndex(), 0, rowCount() - 1);
        FRows.clear();
        endRemoveRows();
    }
    if (aRows.empty())
        return;
    beginInsertRows(QModelIndex(), 0, int(aRows.size()) - 1);
    FRows = std::move(aRows);
    endInsertRows();
}

int TmodSettingsServerModel::AddRow(const TmodSettingsServerRow &aRow)
{
    const int r = rowCount();
    beginInsertRows(QModelIndex(), r, r);
    FRows.push_back(aRow);
    endInsertRows();
    // A row added already marked default takes the mark from every other row, keeping at most one
    // default.
    if (aRow.IsDefault)
        SetDefaultRow(r, true);
    return r;
}

void TmodSettingsServerModel::RemoveRow(int aRow)
{
    if (aRow < 0 || aRow >= rowCount())
        return;
    beginRemoveRows(QModelIndex(), aRow, aRow);
    // Later rows move up by one.
    FRows.erase(FRows.begin() + aRow);
    endRemoveRows();
}

QString TmodSettingsServerModel::RowProblem(int aRow) const
{
    if (aRow < 0 || aRow >= rowCount())
        return QString();
    const TmodSettingsServerRow &row = FRows[size_t(aRow)];
    QString problem = ServerNameProblem(row.Name);
    if (problem.isEmpty())
        problem = ServerAddressProblem(row.IP);
    if (problem.isEmpty())
        problem = ServerPortProblem(row.Port);
    if (problem.isEmpty())
        return QString();
    // Rows are numbered from 1 for the user: index 0 reads "Server in row 1: ...". Checks run
    // name, then address, then port; only the first failure is reported.
    return tr("Server in row %1: %2").arg(aRow + 1).arg(problem);
}

// --- delegates

QWidget *TmodSettingsPortDelegate::createEditor(QWidget *aParent, const QStyleOptionViewItem &,
                                                const QModelIndex &) const
{
    auto *spin = new QSpinBox(aParent);
    spin->setFrame(false);
    spin->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The spin box accepts any number from 0 up, so 70000 reaches setData and is refused with a
    // reason instead of being clamped.
    spin->setRange(0, std::numeric_limits<int>::max());
    return spin;
}

void TmodSettingsPortDelegate::setEditorData(QWidget *anEditor, const QModelIndex &anIndex) const
{
    if (auto *spin = qobject_cast<QSpinBox *>(anEditor))
        spin->setValue(anIndex.data(Qt::EditRole).toInt());
}

void TmodSettingsPortDelegate::setModelData(QWidget *anEditor, QAbstractItemModel *aModel,
                                            const QModelIndex &anIndex) const
{
    if (auto *spin = qobject_cast<QSpinBox *>(anEditor)) {
        // Takes the typed text into value() before it is read.
        spin->interpretText();
        // An emptied cell is port 0, which the model refuses.
        aModel->setData(anIndex, spin->text().isEmpty() ? 0 : spin->value(), Qt::EditRole);
    }
}

void TmodSettingsDeleteDelegate::paint(QPainter *aPainter, const QStyleOptionViewItem &anOption,
                                       const QModelIndex &anIndex) const
{
    QStyleOptionViewItem option = anOption;
    initStyleOption(&option, anIndex);
    // The text is cleared so only the background, selection and delete picture are drawn.
    option.text.clear();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : nullptr;
    if (style)
        style->drawControl(QStyle::CE_ItemViewItem, &option, aPainter, widget);
    // Without the GUI utilities only the cell background is painted.
    if (!dmGuiUtils)
        return;
    // The picture is a centred square, 8 pixels smaller than the cell's shorter side: a 40 by 30
    // cell gets 22 by 22; cells too small for it get none.
    const int side = std::min(option.rect.width(), option.rect.height()) - 8;
    if (side <= 0)
        return;
    QRect target(0, 0, side, side);
    target.moveCenter(option.rect.center());
    dmGuiUtils->imlNavUpDown.Icon(TdmGuiUtils::NavDelete).paint(aPainter, target);
}

// --- TmodSettingsServerView

bool TmodSettingsServerView::edit(const QModelIndex &anIndex, EditTrigger aTrigger, QEvent *anEvent)
{
    const bool started = QTableView::edit(anIndex, aTrigger, anEvent);
    // The signal fires only once the view is actually editing and the editor widget differs from
    // the remembered one, so one opening is reported once.
    if (started && state() == EditingState) {
        if (QWidget *editor = indexWidget(anIndex); editor && editor != FEditor) {
            FEditor = editor;
            Q_EMIT EditorOpened();
        }
    }
    return started;
}

void TmodSettingsServerView::closeEditor(QWidget *anEditor,
                                         QAbstractItemDelegate::EndEditHint aHint)
{
    // The editor is forgotten before closing; as a QPointer it also empties itself if the editor
    // is destroyed elsewhere.
    if (anEditor == FEditor)
        FEditor.clear();
    QTableView::closeEditor(anEditor, aHint);
}

void TmodSettingsServerView::PostEdit()
{
    if (QWidget *editor = FEditor) {
        // commitData runs the delegate's setModelData and so the model's checks; a refused value
        // leaves the cell as it was, and the editor closes in either case.
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void TmodSettingsServerView::CancelEdit()
{
    if (QWidget *editor = FEditor)
        closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}
