/*
 * Draws the label's pixmap scaled to fit its contents area at the screen's own resolution, and
 * keeps the scaled copy so that repaints need not scale again. Without a pixmap, QLabel does the
 * painting.
 */
#include "devicelist/FittedPixmapLabel.h"

#include <QPainter>
#include <QStyle>

void FittedPixmapLabel::paintEvent(QPaintEvent *event)
{
    const QPixmap source = pixmap(Qt::ReturnByValue);
    if (source.isNull()) {
        QLabel::paintEvent(event);
        return;
    }

    QPainter painter(this);
    drawFrame(&painter);
    const int m = margin();
    const QRect area = contentsRect().adjusted(m, m, -m, -m);
    if (area.isEmpty())
        return;

    const qreal ratio = devicePixelRatioF();
    // For a 300 x 300 picture in a 200 x 100 area at ratio 2, devicePixels is 400 x 200, wanted
    // 200 x 200 and shown 100 x 100.
    const QSize devicePixels = (QSizeF(area.size()) * ratio).toSize();
    const QSize wanted = source.size().scaled(devicePixels, Qt::KeepAspectRatio);
    if (wanted.isEmpty())
        return;
    if (m_fittedFrom != source.cacheKey() || m_fitted.size() != wanted) {
        m_fitted = source.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_fitted.setDevicePixelRatio(ratio);
        m_fittedFrom = source.cacheKey();
    }

    const QSize shown = (QSizeF(wanted) / ratio).toSize();
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    painter.drawPixmap(QStyle::alignedRect(layoutDirection(), align, shown, area), m_fitted);
}
