/*
 * Turns the four typed fields into either a warning that lists all faults found or a ready list of
 * addresses. check() tests each field against the pattern, reduces the texts to plain form and
 * compares the range with the row count and the neighbours. A fault does not stop the later
 * checks, and allot() is called only when there is none. Nothing is kept between calls.
 */
#include "bulk/AddressRange.h"

#include "base/DottedIPv4.h"
#include "base/ImproperSettings.h"
#include "base/PlainText.h"

#include <QCoreApplication>

namespace AddressRange {

namespace {

// The fixed context ties these texts to their translations; another name would leave them
// untranslated.
QString tr(const char *text)
{
    return QCoreApplication::translate("MultiIpSetting", text);
}

// The plain form of an address the pattern accepted; the text itself when
// the pattern failed (it is then only ever shown, never used).
QString plain(const QString &text)
{
    const QString canonical = DottedIPv4::canonical(text);
    return canonical.isEmpty() ? text : canonical;
}

} // namespace

bool matchesPattern(const QString &text)
{
    // The same check as every setup dialog's address fields.
    return ImproperSettings::isIpv4(text);
}

QStringList allot(const QString &start, int count)
{
    DottedIPv4::Octets octets;
    if (!DottedIPv4::parse(start, &octets))
        return {};
    QStringList addresses;
    for (int j = 0; j < count; ++j) {
        // The last octet is not limited here. check() keeps it at 255 or below, because it passes
        // a row count equal to the size of a range whose end matched the pattern.
        addresses << QStringLiteral("%1.%2.%3.%4").arg(octets[0]).arg(octets[1]).arg(octets[2]).arg(octets[3] + j);
    }
    return addresses;
}

Verdict check(const Fields &fields, int rowCount, const QSet<QString> &neighbourAddresses)
{
    Verdict verdict;
    QStringList &lines = verdict.faultLines;

    const struct {
        const QString &text;
        const char *label;
    } named[] = {
        { fields.start, "<p>Configured Start IP: " },
        { fields.end, "<p>Configured End IP: " },
        { fields.netmask, "<p>Netmask: " },
        { fields.gateway, "<p>Gateway: " },
    };
    for (const auto &field : named) {
        if (!matchesPattern(field.text))
            lines << tr(field.label) + PlainText::escaped(field.text) + QStringLiteral("\n</p>");
    }

    // The input mask always gives four parts; a field that is still empty
    // counts its parts as zero.
    const QStringList start = plain(fields.start).split(QLatin1Char('.'));
    const QStringList end = plain(fields.end).split(QLatin1Char('.'));
    const int startLast = start.value(3).toInt();
    const int endLast = end.value(3).toInt();
    // Both ends count, so 10 to 19 is ten addresses. A reversed range such as 20 to 10 gives -9,
    // which matches no number of rows and skips the neighbour check.
    const int count = endLast - startLast + 1;

    if (start.mid(0, 3) != end.mid(0, 3))
        lines << tr("<p>Configured IP range : ") + PlainText::escaped(fields.start) + QStringLiteral(" - ")
                + PlainText::escaped(fields.end) + QStringLiteral("\n</p>");
    if (rowCount != count)
        lines << tr("<p>IP range is different from number of devices selected \n</p>");

    if (count >= 1) {
        const QString prefix = QStringList(start.mid(0, 3)).join(QLatin1Char('.'));
        for (int j = 0; j < count; ++j) {
            // Built from plain numbers, so the neighbour addresses must be in plain form too for a
            // match.
            const QString address = prefix + QLatin1Char('.') + QString::number(startLast + j);
            if (neighbourAddresses.contains(address))
                lines << tr("<p>Conflict IP: ") + address + QStringLiteral("\n</p>");
        }
    }

    verdict.refused = !lines.isEmpty();
    // The addresses, netmask and gateway stay empty on a refusal.
    if (verdict.refused) {
        verdict.message = tr("<p>Improper configurations for the following settings: \n\n</p>") + lines.join(QString());
        return verdict;
    }
    verdict.addresses = allot(fields.start, rowCount);
    verdict.netmask = plain(fields.netmask);
    verdict.gateway = plain(fields.gateway);
    return verdict;
}

} // namespace AddressRange
