#pragma once

#include <QRect>
#include <QStyledItemDelegate>

class QPushButton;

// Draws a push button into every cell of its column that belongs to a device
// and reports presses on it: the "Settings" column reports the row's MAC,
// the "Ping Test" column the row's IP address. Cells whose MAC role is empty
// show nothing and swallow presses.
class CPushButtonDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int buttonWidth = 56;
    static constexpr int buttonHeight = 30;

    CPushButtonDelegate(QString text, QObject *parent = nullptr);
    ~CPushButtonDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Where the button sits inside a cell: centred, truncating odd pixels.
    static QRect buttonRect(const QRect &cell);

signals:
    void clickedPushButon(QString asMac);
    void clickedPingButton(QString asIp);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    // Never shown: only rendered into the cells, so one widget serves every row.
    QPushButton *button;
};
