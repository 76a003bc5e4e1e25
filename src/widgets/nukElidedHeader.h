#pragma once

#include <QHeaderView>
#include <QString>

class QFontMetrics;

// Grid captions stay on one line: a caption wider than its column ends in an
// ellipsis, and then its whole text is the section's hint (tool tip and hint
// panel).
namespace nukElidedCaption {

// The caption fits aWidth pixels on one line.
bool Fits(const QFontMetrics &aMetrics, const QString &aCaption, int aWidth);
// The caption as shown in aWidth pixels: itself when it fits, else cut with
// an ellipsis.
QString Elided(const QFontMetrics &aMetrics, const QString &aCaption, int aWidth);

} // namespace nukElidedCaption

// A header view whose captions are drawn by the style on one line, cut with
// an ellipsis where they do not fit. Headers that paint their own sections
// use nukElidedCaption and may derive from this class for the hint.
class TnukElidedHeaderView : public QHeaderView
{
    Q_OBJECT
public:
    explicit TnukElidedHeaderView(Qt::Orientation anOrientation, QWidget *aParent = nullptr);

    // The width a section's caption has; the section's width less the
    // style's margins, sort indicator and icon.
    int CaptionWidth(int aLogicalIndex) const;
    // Whether the caption of a section is cut at its current width.
    bool CaptionElided(int aLogicalIndex) const;
    // The hint of a section: the whole caption when it is cut, else the
    // model's tool tip unless that only repeats the caption. Plain text.
    virtual QString SectionHint(int aLogicalIndex) const;

protected:
    void paintSection(QPainter *aPainter, const QRect &aRect, int aLogicalIndex) const override;
    bool viewportEvent(QEvent *anEvent) override;
};
