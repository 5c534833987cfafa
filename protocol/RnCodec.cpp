/*
 * Builds the query strings for the camera's video CGI and reads its answers, holding no state
 * between calls. A codec change runs from codecNumberForChoice into applyQuery and ends with
 * applyAnswerIsGood judging the body. A read goes from viewQuery to readViewAnswer, which checks
 * for the keys, lets parseCodecReply pull out the raw values and turns them into a profile index
 * and a codec name.
 */
#include "protocol/RnCodec.h"

namespace RnCodec {

QString cgiPath()
{
    return QStringLiteral("/cgi-bin/admin/basic.cgi");
}

QString viewQuery(int profile)
{
    return QStringLiteral("msubmenu=video&action=view&profile_no=%1").arg(profile);
}

QString applyQuery(int profile, int codecNumber)
{
    return QStringLiteral("msubmenu=video&action=apply&profile_no=%1&codec=%2").arg(profile).arg(codecNumber);
}

int codecNumberForChoice(int codecIndex)
{
    return codecIndex == 0 ? 1 : 3;
}

QString codecDisplayName(const QString &value)
{
    if (value == QLatin1String("1"))
        return QStringLiteral("H.264");
    if (value == QLatin1String("2"))
        return QStringLiteral("MJPEG");
    return QStringLiteral("H.265");
}

QStringList parseCodecReply(const QString &body)
{
    static const QString profileKey = QStringLiteral("profile_no=");
    static const QString codecKey = QStringLiteral("codec=");
    QStringList values;
    // The inserts put the profile first whichever line comes first: "codec=3" then "profile_no=1"
    // gives ["3"], then ["1", "3"]. The loop variable is a copy because remove() edits the line in
    // place.
    for (QString line : body.split(QStringLiteral("\r\n"))) {
        if (line.contains(profileKey)) {
            values.insert(0, line.remove(profileKey));
        } else if (line.contains(codecKey)) {
            line.remove(codecKey);
            if (values.size() >= 1)
                values.insert(1, line);
            else
                values.append(line);
        }
    }
    return values;
}

ViewAnswer readViewAnswer(const QString &body)
{
    ViewAnswer answer;
    const QString lower = body.toLower();
    if (!lower.contains(QLatin1String("profile_no=")) || !lower.contains(QLatin1String("codec=")))
        return answer;
    const QStringList values = parseCodecReply(body);
    // Both keys can be present in a letter case or an arrangement the line
    // parser does not take apart; such an answer says nothing usable.
    if (values.size() < 2)
        return answer;
    answer.valid = true;
    // Only the exact text "0" means profile 0; every other value counts as profile 1.
    answer.profile = values.at(0) == QLatin1String("0") ? 0 : 1;
    answer.codecText = codecDisplayName(values.at(1));
    return answer;
}

bool applyAnswerIsGood(const QString &body)
{
    const QString lower = body.toLower();
    if (lower.contains(QLatin1String("ok")) && lower.contains(QLatin1String("result : 1")))
        return true;
    return lower.contains(QLatin1String("fatal error"))
        && lower.contains(QLatin1String("maximum execution time of 10 seconds exceeded"));
}

} // namespace RnCodec
