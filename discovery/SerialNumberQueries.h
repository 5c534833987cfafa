#pragma once

#include "base/AppSettings.h"
#include "net/HttpDialogue.h"
#include "base/camInfo.h"

#include <QByteArray>
#include <QHash>
#include <QString>

// Serial numbers that the discovery replies of GLINT recorders and RN
// cameras do not carry, asked over HTTP after the probe rounds.
namespace SerialNumbers {

// Texts that stand in the serial-number column instead of a number.
inline QString notAvailable() { return QStringLiteral("N/A"); }
inline QString empty() { return QStringLiteral("EMPTY"); }
inline QString loginFailed() { return QStringLiteral("Login Failed"); }
inline QString loginRequired() { return QStringLiteral("Login Required"); }

// GLINT: the body of the first request, and of the second one built from the
// first reply (the device answers the first with a missing-parameter error
// that carries its API details). *ok is false when the reply has no "reply"
// member to build from.
QByteArray glintFirstBody();
QByteArray glintSecondBody(const QByteArray &firstReply, bool *ok);

// GLINT: the serialNo value of the second reply, up to its first comma,
// with its quotes removed. False when the reply has no serialNo member. An
// empty value stays empty (the query turns it into "EMPTY").
bool glintSerialFromReply(const QByteArray &reply, QString *serial);

// RN: the text between <sn> and the next </sn> of the brand file. False when
// either tag is missing.
bool zepoSerialFromBrand(const QByteArray &body, QString *serial);

// RN: "EMPTY" for an empty serial, one that says n/a, or a blank flash
// (a run of six F); otherwise the serial as it came.
QString zepoSerialText(const QString &serial);

// How many devices the pass asks at the same time.
constexpr int PassConcurrency = HttpDialogueRunner::DefaultConcurrency;

// Asks every GLINT and RN record of table, at most maxConcurrent at a time,
// and only once all have ended writes each answer that is not "N/A" into the
// table (other families are not asked and stay untouched).
void runPass(QHash<QString, camInfo> &table, int maxConcurrent = PassConcurrency);

} // namespace SerialNumbers

// Base of the two queries: the result text starts as "N/A".
class SerialNumberQuery : public HttpDialogue
{
public:
    QString result() const { return m_result; }

protected:
    QString m_result = SerialNumbers::notAvailable();
};

// GLINT recorder: two POSTs to /api/publicCmd.
class GlintSerialQuery : public SerialNumberQuery
{
public:
    explicit GlintSerialQuery(const camInfo &record);

    HttpStep firstStep() override;
    bool nextStep(QNetworkReply *reply, const HttpResult &result, HttpStep *next) override;

private:
    HttpStep post(const QByteArray &body) const;

    camInfo m_record;
    int m_stage = 0;
};

// RN camera: /brand.xml, which must be refused without credentials and is
// then asked for once more with a Digest header; never a third request.
class ZepoSerialQuery : public SerialNumberQuery
{
public:
    explicit ZepoSerialQuery(const camInfo &record);

    HttpStep firstStep() override;
    bool nextStep(QNetworkReply *reply, const HttpResult &result, HttpStep *next) override;

private:
    QNetworkRequest brandRequest() const;

    camInfo m_record;
    AppSettings::Account m_account;
    bool m_usedDefaultAccount = false;
    bool m_retried = false;
};
