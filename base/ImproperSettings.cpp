/*
 * Checks typed settings one by one and gathers a rich-text line for each that fails. The require
 * functions append to m_lines and nothing here clears it, so an object serves one round of checks
 * and the lines keep the order of the calls. warningText() then joins them under a heading.
 */
#include "base/ImproperSettings.h"

#include "base/DottedIPv4.h"
#include "base/PlainText.h"

const QString ImproperSettings::ConfiguredIp = QStringLiteral("<p>Configured IP: ");
const QString ImproperSettings::Netmask = QStringLiteral("<p>Netmask: ");
const QString ImproperSettings::Gateway = QStringLiteral("<p>Gateway: ");
const QString ImproperSettings::PrimaryDns = QStringLiteral("<p>Primary DNS: ");
const QString ImproperSettings::AlternateDns = QStringLiteral("<p>Alternate DNS: ");
const QString ImproperSettings::EmptyAddress = QStringLiteral("...");

namespace {
const QString lineEnd = QStringLiteral("\n</p>");
}

bool ImproperSettings::isIpv4(const QString &text)
{
    // The same language as the pattern
    // ^O\.O\.O\.O$ with O = ([0-1]?[0-9]?[0-9]|2[0-4][0-9]|25[0-5]).
    return DottedIPv4::parse(text);
}

void ImproperSettings::requireAddress(const QString &prefix, const QString &text)
{
    if (!isIpv4(text))
        m_lines << prefix + PlainText::escaped(text) + lineEnd;
}

void ImproperSettings::requireAddressOrEmpty(const QString &prefix, const QString &text)
{
    // Only the exact text "..." is let through; an empty string goes on to the address check and
    // is reported, as it does not split into four parts.
    if (text != EmptyAddress)
        requireAddress(prefix, text);
}

void ImproperSettings::requireFits(const QString &fieldName, const QByteArray &bytes, int width)
{
    // A value of exactly width bytes passes: no extra byte is counted for a terminating zero.
    if (bytes.size() > width)
        m_lines << QStringLiteral("<p>%1: longer than %2 bytes").arg(PlainText::escaped(fieldName)).arg(width) + lineEnd;
}

void ImproperSettings::requirePortNumber(const QString &fieldName, const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    for (const QChar c : trimmed) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return;
    }
    bool ok = false;
    const qulonglong value = trimmed.toULongLong(&ok);
    // Only digits are left at this point, so a failed conversion means a number too large for 64
    // bits, which is reported just as 65536 is.
    if (!ok || value > 65535)
        m_lines << QStringLiteral("<p>%1: ").arg(PlainText::escaped(fieldName)) + PlainText::escaped(text) + lineEnd;
}

QString ImproperSettings::warningText() const
{
    // The heading is written even when no check failed, so isEmpty() has to tell whether there is
    // anything to show.
    return QStringLiteral("<p>Improper configurations for the following settings: \n\n</p>") + m_lines.join(QString());
}
