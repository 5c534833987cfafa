#pragma once

// Stands in for the web browser: install it with
// QDesktopServices::setUrlHandler(scheme, &catcher, "open"), and every page a
// dialog asks to open is kept in urls instead of being opened.

#include <QList>
#include <QObject>
#include <QUrl>

class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};
