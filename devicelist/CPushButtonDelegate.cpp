/*
 * Paints a picture of one hidden button into table cells and turns mouse presses on that picture
 * into signals. Painting and hit testing share buttonRect and both look at the cell's RoleMac
 * first, so a cell without a drawn button reports no press.
 */
#include "devicelist/CPushButtonDelegate.h"

#include "devicelist/DeviceRows.h"
#include "devicelist/DeviceTableRoles.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

CPushButtonDelegate::CPushButtonDelegate(QString text, QObject *parent)
    : QStyledItemDelegate(parent)
    , button(new QPushButton(text))
{
    button->setFixedSize(buttonWidth, buttonHeight);
}

CPushButtonDelegate::~CPushButtonDelegate()
{
    // The button has no parent widget, so nothing else deletes it.
    delete button;
}

QRect CPushButtonDelegate::buttonRect(const QRect &cell)
{
    // In a cell 101 wide and 40 high the offsets are (101 - 56) / 2 = 22 and (40 - 30) / 2 = 5.
    return QRect(cell.left() + (cell.width() - buttonWidth) / 2, cell.top() + (cell.height() - buttonHeight) / 2,
                 buttonWidth, buttonHeight);
}

void CPushButtonDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (index.data(RoleMac).toString().isEmpty())
        return;
    // The style sheet may have changed since the last paint; grab() renders
    // the button as it looks now.
    const QPixmap face = button->grab();
    painter->drawPixmap(buttonRect(option.rect).topLeft(), face);
}

bool CPushButtonDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                      const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonPress)
        return false;
    if (index.data(RoleMac).toString().isEmpty())
        return true;

    const QPoint press = static_cast<QMouseEvent *>(event)->localPos().toPoint();
    // With the button's left edge at 22, presses at x from 23 to 77 count.
    const QRect rect = buttonRect(option.rect);
    // Strictly inside: a press on the drawn border does not count.
    const bool onButton = rect.left() < press.x() && press.x() < rect.left() + buttonWidth && rect.top() < press.y()
        && press.y() < rect.top() + buttonHeight;
    if (onButton) {
        if (index.column() == DeviceRows::ColSettings)
            emit clickedPushButon(index.data(RoleMac).toString());
        else if (index.column() == DeviceRows::ColPing)
            emit clickedPingButton(index.data(RoleIp).toString());
    }
    // A press beside the button is reported as handled too.
    return true;
}
