#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The check every setup dialog runs on what the user typed before anything
// is sent, and the warning that lists what failed. Nothing here shows a
// window: the dialogs collect the failed fields in their own order and show
// warningText() in their message box. The warning is rich text; the texts it
// quotes (typed by the user, or a device's own reported as it stands) are
// escaped, so that it shows them as they are.
class ImproperSettings
{
public:
    // Line prefixes of the address fields.
    static const QString ConfiguredIp;   // "<p>Configured IP: "
    static const QString Netmask;        // "<p>Netmask: "
    static const QString Gateway;        // "<p>Gateway: "
    static const QString PrimaryDns;     // "<p>Primary DNS: "
    static const QString AlternateDns;   // "<p>Alternate DNS: "

    // What an address field with the input mask "000.000.000.000" reads
    // when the user left it empty.
    static const QString EmptyAddress;   // "..."

    // Four dot-separated decimal numbers from 0 to 255, each written with one
    // to three digits (leading zeros allowed), nothing before or after.
    static bool isIpv4(const QString &text);

    // A line "<prefix><text>\n</p>" when text is not an address.
    void requireAddress(const QString &prefix, const QString &text);
    // The same for a field that may stay empty: EmptyAddress passes.
    void requireAddressOrEmpty(const QString &prefix, const QString &text);

    // A line naming the field when its bytes, as they would travel, do not
    // fit into width bytes. The text itself is left out of the line: it may
    // be a password, and a long text would swamp the box.
    void requireFits(const QString &fieldName, const QByteArray &bytes, int width);

    // A line "<p>fieldName: text\n</p>" when text is a number above 65535,
    // which no 16-bit port field can hold. Empty and other texts pass: they
    // travel as port 0.
    void requirePortNumber(const QString &fieldName, const QString &text);

    bool isEmpty() const { return m_lines.isEmpty(); }
    const QStringList &lines() const { return m_lines; }

    // "<p>Improper configurations for the following settings: \n\n</p>"
    // followed by one line per failed field, in the order they were checked.
    QString warningText() const;

private:
    QStringList m_lines;
};
