#pragma once

#include <QLabel>
#include <QPixmap>

// A label that draws its pixmap as large as fits inside its contents
// rectangle with the picture's aspect ratio kept, placed by the label's
// alignment. QLabel itself either stretches the picture to the label's shape
// (scaledContents) or draws it at its own size and cuts off what does not
// fit; neither suits a logo in a panel whose width the layout decides.
class FittedPixmapLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The pixmap scaled for the last size drawn, kept until the pixmap or the
    // size changes.
    QPixmap m_fitted;
    qint64 m_fittedFrom = 0;
};
