#include "base/LogExcerpt.h"

#include <QRegularExpression>
#include <QVector>

#include <algorithm>

namespace LogExcerpt {

namespace {

// One hex digit of a percent escape, matched in either case.
QString hexDigit(int value)
{
    const QChar upper = QLatin1Char("0123456789ABCDEF"[value]);
    if (value < 10)
        return QString(upper);
    return QStringLiteral("[%1%2]").arg(upper, upper.toLower());
}

// A pattern that finds the secret as typed or with any of its characters
// percent-encoded: a camera that echoes the request shows the password in
// whatever form the URL carried it, and the forms differ by device (all
// reserved characters escaped, only the password rule's specials escaped,
// or only what a query value must not hold).
QString secretPattern(const QString &secret)
{
    QString pattern;
    const QVector<uint> codes = secret.toUcs4();
    for (const uint code : codes) {
        const QString character = QString::fromUcs4(&code, 1);
        const QString literal = QRegularExpression::escape(character);
        // Letters and digits of ASCII are never escaped in a URL.
        if (code < 0x80 && QChar(code).isLetterOrNumber()) {
            pattern += literal;
            continue;
        }
        QString escaped;
        for (const char byte : character.toUtf8()) {
            const int value = static_cast<unsigned char>(byte);
            escaped += QLatin1Char('%') + hexDigit(value >> 4) + hexDigit(value & 0xf);
        }
        pattern += QStringLiteral("(?:%1|%2").arg(literal, escaped);
        if (code == ' ')
            pattern += QStringLiteral("|\\+");
        pattern += QLatin1Char(')');
    }
    return pattern;
}

QString redactedText(QString text, const QStringList &secrets)
{
    QStringList present;
    for (const QString &secret : secrets) {
        if (!secret.isEmpty() && !present.contains(secret))
            present << secret;
    }
    if (present.isEmpty())
        return text;
    // The longest first: where one secret begins another (an old password
    // and the new one made from it), the longer is masked whole.
    std::stable_sort(present.begin(), present.end(),
                     [](const QString &a, const QString &b) { return a.size() > b.size(); });
    QStringList patterns;
    for (const QString &secret : qAsConst(present))
        patterns << secretPattern(secret);
    const QRegularExpression anySecret(patterns.join(QLatin1Char('|')));
    return text.replace(anySecret, QStringLiteral("***"));
}

} // namespace

QString redacted(const QByteArray &body, const QStringList &secrets)
{
    return redactedText(QString::fromUtf8(body.constData(), body.size()), secrets);
}

QString of(const QString &body, const QStringList &secrets)
{
    // Control characters go first: removing them could otherwise join the
    // two halves of a password that the redaction has to find whole.
    QString text;
    for (const QChar c : body) {
        if (c.unicode() >= 0x20 && c.unicode() != 0x7f)
            text += c;
    }
    text = redactedText(text, secrets);
    if (text.size() <= MaxChars)
        return text;
    return text.left(MaxChars) + QStringLiteral("...");
}

QString of(const QByteArray &body, const QStringList &secrets)
{
    // The whole body, a NUL included: it is dropped like any control character.
    return of(QString::fromUtf8(body.constData(), body.size()), secrets);
}

} // namespace LogExcerpt
