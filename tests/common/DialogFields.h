#pragma once

// The named widgets of a form a test drives. A name that is not there means
// the form itself changed, not that a check failed: the test stops at once
// rather than clicking a null pointer.

#include <QLatin1String>
#include <QWidget>
#include <QtGlobal>

template<typename T>
T *field(QWidget &form, const char *name)
{
    T *widget = form.findChild<T *>(QLatin1String(name));
    if (!widget)
        qFatal("no widget %s", name);
    return widget;
}

template<typename T>
T *field(QWidget *form, const char *name)
{
    return field<T>(*form, name);
}
