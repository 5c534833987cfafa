#pragma once

#include <QString>

// Texts that come from a device, a file or the user's typing, made safe for
// the places where Qt reads HTML. Message boxes, labels and tooltips guess
// from the text itself whether it is rich text, and rich text loads every
// file that an <img> tag names: a camera named "<img src=/dev/zero>" would
// make the program read /dev/zero whenever its name is shown. A widget that
// only ever shows such a text is set to Qt::PlainText instead; these are for
// the texts that the program writes as HTML itself, and for tooltips, which
// have no format setting.
namespace PlainText {

// The text with the characters that HTML reads as markup (< > & ") written
// as entities, for a part of a text that the program writes as HTML.
QString escaped(const QString &text);

// A tooltip that shows the text exactly as it is. A text without '<' and '&'
// can never be taken for rich text and stays as it is; any other becomes a
// rich-text paragraph holding the text escaped, with its spaces and line
// breaks kept.
QString toolTip(const QString &text);

} // namespace PlainText
