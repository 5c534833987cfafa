/*
 * Turns two text forms of the kernel's neighbour table into the same list of entries, then renders
 * that list as text or reduces it to distinct addresses. Both parsers split lines into words, skip
 * a line that fails a check and store hardware addresses in lower case with colons. Nothing here
 * runs a tool or opens a file; callers pass the text in.
 */
#include "platform/NeighbourTable.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace NeighbourTable {

namespace {

bool isDottedIpv4(const QString &text)
{
    const QHostAddress address(text);
    return address.protocol() == QAbstractSocket::IPv4Protocol && address.toString() == text;
}

bool isHardwareAddress(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-Fa-f]{2}(:[0-9A-Fa-f]{2}){5}$"));
    return pattern.match(text).hasMatch();
}

} // namespace

QList<Entry> parseIpNeighOutput(const QByteArray &output)
{
    QList<Entry> entries;
    const QList<QByteArray> lines = output.split('\n');
    for (const QByteArray &line : lines) {
        const QStringList words = QString::fromLatin1(line).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.size() < 3 || !isDottedIpv4(words.first()))
            continue;
        // The hardware address is found by its keyword, not by position, so words printed before
        // it do not matter.
        const int lladdr = words.indexOf(QStringLiteral("lladdr"));
        if (lladdr < 0 || lladdr + 1 >= words.size() || !isHardwareAddress(words.at(lladdr + 1)))
            continue;
        Entry entry;
        entry.address = words.first();
        entry.hardware = words.at(lladdr + 1).toLower();
        entry.permanent = words.contains(QStringLiteral("PERMANENT")) || words.contains(QStringLiteral("NOARP"));
        entries.append(entry);
    }
    return entries;
}

QList<Entry> parseProcNetArp(const QByteArray &contents, const QString &interfaceName)
{
    // Columns: IP address, HW type, Flags, HW address, Mask, Device.
    constexpr uint Complete = 0x2;
    constexpr uint Permanent = 0x4;
    QList<Entry> entries;
    const QList<QByteArray> lines = contents.split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList words = QString::fromLatin1(lines.at(i)).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.size() < 6 || words.at(5) != interfaceName || !isDottedIpv4(words.at(0)))
            continue;
        bool ok = false;
        // Base 16 accepts the 0x prefix. Flags 0x2 give a dynamic entry, 0x6 a permanent one, and
        // 0x0 is skipped as incomplete.
        const uint flags = words.at(2).toUInt(&ok, 16);
        if (!ok || !(flags & Complete) || !isHardwareAddress(words.at(3)))
            continue;
        Entry entry;
        entry.address = words.at(0);
        entry.hardware = words.at(3).toLower();
        entry.permanent = (flags & Permanent) != 0;
        entries.append(entry);
    }
    return entries;
}

QString formatListing(const QString &localAddress, int interfaceIndex, const QList<Entry> &entries)
{
    QString text = QStringLiteral("\nInterface: %1 --- 0x%2\n").arg(localAddress).arg(interfaceIndex, 0, 16);
    text += QStringLiteral("  Internet Address      Physical Address      Type\n");
    for (const Entry &entry : entries) {
        QString hardware = entry.hardware;
        hardware.replace(QLatin1Char(':'), QLatin1Char('-'));
        // A negative width pads on the right: a 17-character hardware address gets five spaces,
        // which lines up with the 22-character heading columns.
        text += QStringLiteral("  %1%2%3\n")
                    .arg(entry.address, -22)
                    .arg(hardware, -22)
                    .arg(entry.permanent ? QStringLiteral("static") : QStringLiteral("dynamic"));
    }
    return text;
}

QStringList addresses(const QList<Entry> &entries)
{
    QStringList out;
    for (const Entry &entry : entries) {
        if (!out.contains(entry.address))
            out.append(entry.address);
    }
    return out;
}

} // namespace NeighbourTable
