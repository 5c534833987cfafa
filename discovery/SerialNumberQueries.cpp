/*
 * Asks the devices in a table for their serial numbers over HTTP and stores the answers. runPass()
 * creates one query per suitable record, lets the runner carry them out and writes the results
 * back afterwards. Each query is a small state machine: firstStep() resets it and gives the
 * opening request, then nextStep() judges each reply and returns true with a further request or
 * false to end. The result starts as not available and changes only when a reply justifies it.
 */
#include "discovery/SerialNumberQueries.h"

#include "base/DeviceFamily.h"
#include "base/LogExcerpt.h"
#include "base/ScanAccount.h"
#include "net/DeviceUrl.h"
#include "net/DigestAuth.h"

#include <QDebug>
#include <QNetworkReply>

#include <memory>
#include <vector>

namespace SerialNumbers {

namespace {

// The closing brace is left off so that the first body can close the object at once and the second
// can add members before closing it.
const QByteArray kGlintCommandHead = "{\"command\": \"setup/general/system\",\"method\": \"get\"";

} // namespace

QByteArray glintFirstBody()
{
    return kGlintCommandHead + '}';
}

// Sends the members the recorder listed back to it. From "reply": {"id": "7"}} the text "id":"7"
// remains and is appended to the command head after a comma. Without a reply member the body is
// empty and ok is false.
QByteArray glintSecondBody(const QByteArray &firstReply, bool *ok)
{
    const QString text = QString::fromUtf8(firstReply);
    // The member name, its colon and the value's opening quote: 9 characters.
    const int reply = text.indexOf(QLatin1String("\"reply\":"));
    if (ok)
        *ok = reply >= 0;
    if (reply < 0)
        return QByteArray();

    QString details = text.mid(reply + 9);
    // Spaces go first so that the version member below is found, and its fixed length holds,
    // however the reply was spaced. Removing every brace flattens nested objects, and the final
    // brace is added again at the end.
    details.remove(QLatin1Char(' '));
    details.remove(QLatin1Char('{'));
    details.remove(QLatin1Char('}'));
    // The version member and its 10-character value are not sent back.
    const int apiVersion = details.indexOf(QLatin1String(",\"apiVersion\":"));
    if (apiVersion >= 0)
        details.remove(apiVersion, 24);
    return kGlintCommandHead + ',' + details.toUtf8() + '}';
}

bool glintSerialFromReply(const QByteArray &reply, QString *serial)
{
    const QString text = QString::fromUtf8(reply);
    // The member name, its colon and the value's opening quote: 12 characters.
    const int member = text.indexOf(QLatin1String("\"serialNo\":"));
    if (member < 0)
        return false;
    // The value runs to the next comma and then loses its quotes: "serialNo": "AB12", gives AB12.
    // The offset works with or without a space after the colon, because a leftover quote is
    // removed too.
    QString value = text.mid(member + 12).trimmed();
    const int comma = value.indexOf(QLatin1Char(','));
    if (comma >= 0)
        value.truncate(comma);
    value.remove(QLatin1Char('"'));
    if (serial)
        *serial = value;
    return true;
}

bool zepoSerialFromBrand(const QByteArray &body, QString *serial)
{
    const QString text = QString::fromUtf8(body);
    const int open = text.indexOf(QLatin1String("<sn>"));
    if (open < 0)
        return false;
    const int start = open + 4;
    // The search starts after the opening tag, so an earlier closing tag cannot match. An empty
    // element still succeeds, with an empty serial; on failure the output is not touched.
    const int close = text.indexOf(QLatin1String("</sn>"), start);
    if (close < 0)
        return false;
    if (serial)
        *serial = text.mid(start, close - start);
    return true;
}

QString zepoSerialText(const QString &serial)
{
    // Placeholders are recognised in a lower-case copy, so a real serial keeps its own case.
    const QString lower = serial.toLower();
    if (serial.isEmpty() || lower.contains(QLatin1String("n/a")) || lower.contains(QLatin1String("ffffff")))
        return empty();
    return serial;
}

void runPass(QHash<QString, camInfo> &table, int maxConcurrent)
{
    struct Entry
    {
        camInfo copy;
        std::unique_ptr<SerialNumberQuery> query;
    };
    std::vector<Entry> entries;
    QList<HttpDialogue *> dialogues;
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        const camInfo &record = it.value();
        std::unique_ptr<SerialNumberQuery> query;
        const DeviceFamily::Family family = DeviceFamily::of(record);
        if (family == DeviceFamily::Family::Glint)
            query = std::make_unique<GlintSerialQuery>(record);
        else if (DeviceFamily::isRn(family))
            query = std::make_unique<ZepoSerialQuery>(record);
        else
            continue;
        // The list holds plain pointers while the entries own the queries. They stay valid as the
        // vector grows, because only the unique_ptr moves, not the query it points to.
        dialogues.append(query.get());
        entries.push_back({ record, std::move(query) });
    }
    if (entries.empty())
        return;

    HttpDialogueRunner(nullptr, maxConcurrent).run(dialogues);

    // The table changes only now, after every query has ended.
    for (Entry &entry : entries) {
        const QString text = entry.query->result();
        // Such a result means nothing was learned, so the serial already in the table survives.
        if (text.toLower() == QLatin1String("n/a"))
            continue;
        entry.copy.serialNumber = text;
        // Stored under the record's MAC, which replaces the old record only if the table is keyed
        // by MAC.
        table.insert(entry.copy.mac, entry.copy);
    }
}

} // namespace SerialNumbers

// ---- GLINT ------------------------------------------------------------------

GlintSerialQuery::GlintSerialQuery(const camInfo &record)
    : m_record(record)
{
}

HttpStep GlintSerialQuery::post(const QByteArray &body) const
{
    HttpStep step;
    step.method = HttpStep::Post;
    step.request.setUrl(DeviceUrl::http(m_record.ip, m_record.httpPort, QStringLiteral("/api/publicCmd")));
    // The recorders take the JSON as it comes; this is the type the network
    // layer would put on a POST without one, said here so it does not warn
    // once per recorder.
    step.request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    step.body = body;
    return step;
}

HttpStep GlintSerialQuery::firstStep()
{
    m_stage = 0;
    m_result = SerialNumbers::notAvailable();
    return post(SerialNumbers::glintFirstBody());
}

bool GlintSerialQuery::nextStep(QNetworkReply *, const HttpResult &result, HttpStep *next)
{
    if (m_stage == 0) {
        // The opening request is expected to be refused as incomplete, since that refusal lists
        // the members to send back. Any other answer, even a successful one, ends the query as not
        // available.
        if (!result.ok() || !result.body.toLower().contains("missing parameter"))
            return false;
        bool ok = false;
        const QByteArray second = SerialNumbers::glintSecondBody(result.body, &ok);
        if (!ok)
            return false;
        m_stage = 1;
        *next = post(second);
        return true;
    }

    // The comparison is on text, so the space after the colon counts.
    if (!result.ok() || !result.body.toLower().contains("\"error\": \"0\""))
        return false;
    QString serial;
    if (!SerialNumbers::glintSerialFromReply(result.body, &serial))
        return false;
    // The recorder chose the text and its length.
    qDebug().noquote() << "GLINT IP:" << m_record.ip << "SN:" << LogExcerpt::of(serial);
    // A recorder that answers with a blank serial is told apart from one that gave no usable
    // answer.
    m_result = serial.isEmpty() ? SerialNumbers::empty() : serial;
    return false;
}

// ---- RN ---------------------------------------------------------------------

ZepoSerialQuery::ZepoSerialQuery(const camInfo &record)
    : m_record(record)
{
}

HttpStep ZepoSerialQuery::firstStep()
{
    m_retried = false;
    m_result = SerialNumbers::notAvailable();
    HttpStep step;
    step.request = brandRequest();
    return step;
}

QNetworkRequest ZepoSerialQuery::brandRequest() const
{
    return QNetworkRequest(DeviceUrl::http(m_record.ip, m_record.webPort, QStringLiteral("/brand.xml")));
}

// The file is first requested without a login, because the digest login is built from the
// challenge in the refusal. The account is read only then, and kept for choosing the failure text
// and hiding the password in the log.
bool ZepoSerialQuery::nextStep(QNetworkReply *reply, const HttpResult &result, HttpStep *next)
{
    if (!m_retried) {
        // The brand file is only trusted behind a login: a camera that hands
        // it out without one is not asked again.
        if (!result.authenticationRequired())
            return false;
        m_account = scanCameraAccount(&m_usedDefaultAccount);
        HttpStep retry;
        retry.request = digestRetryRequest(brandRequest(), reply, m_account);
        // Allows a single login attempt; a second refusal ends the query below.
        m_retried = true;
        *next = retry;
        return true;
    }

    if (result.authenticationRequired()) {
        // The default account being refused means a login still has to be supplied, whereas a
        // refused configured account means that login is wrong.
        m_result = m_usedDefaultAccount ? SerialNumbers::loginRequired() : SerialNumbers::loginFailed();
        return false;
    }
    if (!result.ok())
        return false;
    QString serial;
    if (!SerialNumbers::zepoSerialFromBrand(result.body, &serial))
        return false;
    // The camera chose the text and its length; it may echo the login.
    qDebug().noquote() << "ZEPO IP:" << m_record.ip << "SN:" << LogExcerpt::of(serial, { m_account.password });
    m_result = SerialNumbers::zepoSerialText(serial);
    return false;
}
