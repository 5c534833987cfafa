#pragma once

#include <QObject>
#include <QString>

// The application's theme: one style sheet, chosen by name.
class CStyleSheet : public QObject
{
    Q_OBJECT
public:
    explicit CStyleSheet(const QString &styleName, QObject *parent = nullptr);

    // "ORANGE_STYLE" (in any letter case) selects the orange theme; any
    // other name an empty sheet.
    void setStyle(const QString &styleName);
    QString styleSheet() const { return m_styleSheet; }

private:
    QString m_styleSheet;
};
