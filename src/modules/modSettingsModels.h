#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QString>
#include <QStyledItemDelegate>
#include <QTableView>

#include <vector>

// Columns of the server grid of the settings page, in order.
enum TmodSettingsServerColumn {
    scDefault,
    scName,
    scIP,
    scPort,
    scDelete,
    scGUID, // hidden, never offered: ties a row to its server entry
    scColumnCount
};

// Checks of what the server grid accepts. Each returns an empty text for a
// good value, else a sentence for the user. Addresses are taken as IPv4 or
// IPv6 literals or host names only, since they become part of every request
// address.
QString ServerNameProblem(const QString &aName);
QString ServerAddressProblem(const QString &anAddress);
QString ServerPortProblem(int aPort);

// One row of the server grid.
struct TmodSettingsServerRow
{
    bool IsDefault = false;
    QString Name;
    QString IP;
    int Port = 0;
    QString GUID; // empty for a row inserted through the navigator
};

// The server grid's rows: edited in place, at most one marked default. A
// name, address or port that fails its check is refused: the cell keeps its
// value and Rejected says why.
class TmodSettingsServerModel : public QAbstractTableModel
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
    bool setData(const QModelIndex &anIndex, const QVariant &aValue,
                 int aRole = Qt::EditRole) override;

    // Replaces every row (rows removed, then inserted).
    void SetRows(std::vector<TmodSettingsServerRow> aRows);
    const std::vector<TmodSettingsServerRow> &Rows() const { return FRows; }
    // Appends a row; returns its number.
    int AddRow(const TmodSettingsServerRow &aRow);
    void RemoveRow(int aRow);
    // The first check that a row fails, as a sentence naming the row; empty
    // when every value is good.
    QString RowProblem(int aRow) const;
    // Marks aRow default and clears the mark of every other row.
    void SetDefaultRow(int aRow, bool aValue);

Q_SIGNALS:
    void Rejected(int aRow, int aColumn, const QString &aReason);

private:
    std::vector<TmodSettingsServerRow> FRows;
};

// The port cell's editor: an integer spin box that takes any number, so that
// one outside 1..65535 reaches the model's check and is refused with a reason.
class TmodSettingsPortDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *aParent, const QStyleOptionViewItem &anOption,
                          const QModelIndex &anIndex) const override;
    void setEditorData(QWidget *anEditor, const QModelIndex &anIndex) const override;
    void setModelData(QWidget *anEditor, QAbstractItemModel *aModel,
                      const QModelIndex &anIndex) const override;
};

// The delete cell: only the delete picture; a click on it deletes the row.
class TmodSettingsDeleteDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *aPainter, const QStyleOptionViewItem &anOption,
               const QModelIndex &anIndex) const override;
};

// The server grid's view. It tells when a cell editor opens (the touch
// keyboard comes up then) and can post or cancel the open editor, as the
// navigator's buttons do.
class TmodSettingsServerView : public QTableView
{
    Q_OBJECT
public:
    using QTableView::edit;
    using QTableView::QTableView;
    // Commits the open editor, if any.
    void PostEdit();
    // Closes the open editor without storing it.
    void CancelEdit();
    bool Editing() const { return state() == EditingState; }

Q_SIGNALS:
    void EditorOpened();

protected:
    bool edit(const QModelIndex &anIndex, EditTrigger aTrigger, QEvent *anEvent) override;
    void closeEditor(QWidget *anEditor, QAbstractItemDelegate::EndEditHint aHint) override;

private:
    QPointer<QWidget> FEditor;
};
