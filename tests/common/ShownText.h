#pragma once

// What the user sees of a text that Qt shows in a label, a message box or a
// tooltip: those take a text in Qt::AutoText for rich text when
// Qt::mightBeRichText() says so, and rich text loads every image it names.
// render() lays the text out the way such a widget would, but in a document
// that loads nothing: it records each resource asked for instead, so that a
// test can show that a device's "<img src=/dev/zero>" would have read
// /dev/zero without reading it. Needs a QGuiApplication (the layout needs
// fonts).

#include <QAbstractTextDocumentLayout>
#include <QStringList>
#include <QTextDocument>
#include <QUrl>
#include <QVariant>

namespace shown {

struct Rendering
{
    QString text;          // the characters on screen, image objects as U+FFFC
    QStringList loaded;    // the resources the text made Qt ask for
};

class RecordingDocument : public QTextDocument
{
public:
    QStringList loaded;

protected:
    QVariant loadResource(int, const QUrl &name) override
    {
        loaded << name.toString();
        return QVariant();
    }
};

inline bool readsAsRichText(const QString &text, Qt::TextFormat format)
{
    return format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
}

inline Rendering render(const QString &text, Qt::TextFormat format)
{
    if (!readsAsRichText(text, format))
        return { text, {} };
    RecordingDocument document;
    document.setHtml(text);
    // The layout fetches the images, as a label's size hint does.
    document.documentLayout()->documentSize();
    // A resource that came back empty is asked for again at each use.
    document.loaded.removeDuplicates();
    return { document.toPlainText(), document.loaded };
}

// A tooltip has no format of its own: Qt guesses.
inline Rendering renderToolTip(const QString &toolTip)
{
    return render(toolTip, Qt::AutoText);
}

} // namespace shown
