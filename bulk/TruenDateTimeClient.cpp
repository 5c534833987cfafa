/*
 * Each call settles the account, makes one parameter exchange with it, and turns the answer into a
 * reading or a short text. No state is kept between calls, so they can come in any order. Failures
 * return as display text, and read and write also log the error name.
 */
#include "bulk/TruenDateTimeClient.h"

#include "base/ScanAccount.h"

#include <QDebug>

namespace TruenDateTimeClient {

namespace {

// Only a refused account gets its own text; every other failure becomes "Failed". Both texts
// contain that word, which is how a caller of readTimePattern tells a failure from a pattern.
QString failureText(const TruenParamResult &result)
{
    return result.outcome == TruenParamResult::AccountRefused ? QStringLiteral("Failed Login")
                                                              : QStringLiteral("Failed");
}

AppSettings::Account settled(const AppSettings::Account &account)
{
    return deviceQueryAccount(account);
}

} // namespace

ReadResult read(const camInfo &device, const AppSettings::Account &account)
{
    ReadResult result;
    const AppSettings::Account used = settled(account);
    const TruenParamResult answer = truenReadParams(device, TruenDateTime::readKeys(), used.user, used.password);
    if (!answer.succeeded()) {
        qDebug() << "TRUEN date and time, Error:" << device.ip << answer.errorName();
        result.statusText = failureText(answer);
        return result;
    }
    // Set before parsing, so it says that the camera answered, not that the body held usable
    // values.
    result.answered = true;
    result.reading = TruenDateTime::parseReadAnswer(QString::fromUtf8(answer.body));
    return result;
}

QString readTimePattern(const camInfo &device, const AppSettings::Account &account)
{
    const AppSettings::Account used = settled(account);
    const TruenParamResult answer =
        truenReadParams(device, { QStringLiteral("SYS_TIMEFORMAT") }, used.user, used.password);
    if (!answer.succeeded())
        return failureText(answer);
    return TruenDateTime::timePatternOfFormatAnswer(QString::fromUtf8(answer.body));
}

QString write(const camInfo &device, const AppSettings::Account &account, const TruenParamList &pairs)
{
    const AppSettings::Account used = settled(account);
    // All pairs travel in one call, so one result stands for the whole set.
    const TruenParamResult answer = truenWriteParams(device, pairs, used.user, used.password);
    if (answer.succeeded())
        return QStringLiteral("Success");
    qDebug() << "TRUEN date and time, Error:" << device.ip << answer.errorName();
    return failureText(answer);
}

} // namespace TruenDateTimeClient
