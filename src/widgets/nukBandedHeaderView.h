#pragma once

#include <QHeaderView>
#include <QSet>
#include <QString>

// One band of a banded header: a caption over a contiguous run of columns.
// Bands nest; a band without child bands reaches down to the column
// headers, so a root band that holds columns directly spans every band row.
struct TnukHeaderBand
{
    int Level = 0;        // 0 for a root band, one more per nesting
    int FirstColumn = -1; // logical columns covered, own and descendants';
    int LastColumn = -1;  // -1 when the band covers none
    int Tag = 0;
    QString Caption;
    bool Visible = true; // false hides the band and its columns
    bool HasChildBands = false;
    // What the table wants to know when painting it (a colour number, say).
    int UserValue = 0;
};

// What a banded header shows above the columns; a table model implements it
// next to its QAbstractItemModel and reports band changes as header-data
// changes.
class InukBandSource
{
public:
    virtual ~InukBandSource() = default;
    virtual int BandLevelCount() const = 0;
    virtual int BandCount() const = 0;
    virtual TnukHeaderBand Band(int aIndex) const = 0;
};

// A horizontal header with band rows above the column headers. Columns can
// be neither moved nor resized by the user; clicks on band rows are no
// section clicks.
class TnukBandedHeaderView : public QHeaderView
{
    Q_OBJECT
public:
    explicit TnukBandedHeaderView(QWidget *aParent = nullptr);

    void SetBandSource(const InukBandSource *aSource);
    const InukBandSource *BandSource() const { return FSource; }

    int BandRowHeight() const { return FBandRowHeight; }
    void SetBandRowHeight(int aHeight);
    int ColumnHeaderHeight() const { return FColumnHeaderHeight; }
    void SetColumnHeaderHeight(int aHeight);
    // The height of the band rows together.
    int BandsHeight() const;

    // Hides the columns of hidden bands and shows again those of bands that
    // became visible; columns hidden by other means stay as they are.
    void ApplyBandVisibility();
    // Off for a header whose columns another header hides and shows (the
    // fixed band's header of a TnukFrozenTableView follows the main one):
    // it then only paints the bands. On by default.
    void SetHidesBandColumns(bool aOn);
    bool HidesBandColumns() const { return FHidesBandColumns; }

    // Where a band is drawn in viewport coordinates; empty when it is hidden
    // or covers no visible column.
    QRect BandRect(int aIndex) const;
    // The band drawn at a viewport point, or -1.
    int BandAt(const QPoint &aPos) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *aEvent) override;
    void paintSection(QPainter *aPainter, const QRect &aRect, int aLogicalIndex) const final;
    void mousePressEvent(QMouseEvent *aEvent) override;
    void mouseReleaseEvent(QMouseEvent *aEvent) override;
    void mouseDoubleClickEvent(QMouseEvent *aEvent) override;
    void mouseMoveEvent(QMouseEvent *aEvent) override;

    // Paints one band; the default is a plain header section with the
    // caption in bold, on one line.
    virtual void PaintBand(QPainter *aPainter, const QRect &aRect,
                           const TnukHeaderBand &aBand) const;
    // Paints one column header below the bands; the default is the style's.
    virtual void PaintColumnHeader(QPainter *aPainter, const QRect &aRect, int aLogicalIndex) const;
    // The style's section at aRect with aCaption and no sort indicator.
    void PaintPlainSection(QPainter *aPainter, const QRect &aRect, const QString &aCaption,
                           bool aBold) const;

private:
    void UpdateHeight();
    bool InBands(const QPoint &aPos) const { return aPos.y() < BandsHeight(); }

    const InukBandSource *FSource = nullptr;
    int FBandRowHeight = 22;
    int FColumnHeaderHeight = 34;
    QSet<int> FHiddenByBands;
    bool FHidesBandColumns = true;
    bool FPressedInBands = false;
};
