// The TONMIND and TRUEN ways of tvtNetworkSetup: the api.cgi requests, the
// TRUEN settings packet and the TRUEN parameter writes.

#include "setup/camera/tvtNetworkSetup.h"

#include "ui_tvtNetworkSetup.h"

#include "base/ImproperSettings.h"
#include "base/LogExcerpt.h"
#include "base/ProcessState.h"
#include "devicelist/DialogConventions.h"
#include "net/HttpExchange.h"
#include "protocol/FieldCodec.h"
#include "protocol/TonmindApi.h"
#include "protocol/TruenPacket.h"
#include "protocol/TruenParams.h"
#include "setup/camera/TvtFamilyWire.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>

namespace {

// Resource path of the window icon given to the TONMIND result boxes; the TRUEN boxes and the
// address warning do not set it.
const QString WindowLogo = QStringLiteral(":img/qz-window-logo.png");

// The device's reply text: up to its first zero byte.
QByteArray replyText(const QByteArray &body)
{
    // indexOf() gives -1 when there is no zero byte, and the body is then returned whole. A body
    // of "OK", a zero byte and more bytes becomes "OK"; an empty body stays empty.
    const int zero = body.indexOf('\0');
    return zero < 0 ? body : body.left(zero);
}

void showUnfitAddress(const camInfo &device)
{
    DialogConventions::Box box;
    box.icon = QMessageBox::Warning;
    // Both device texts go into one arg() call, which replaces the two places in a single pass.
    // With two chained calls, a "%2" inside the reported address would be filled with the port.
    box.text = QCoreApplication::translate("tvtNetworkSetup",
                                           "The device reported no usable address or HTTP port (\"%1\", \"%2\"); "
                                           "nothing was sent.\nScan again, then retry.")
                   .arg(device.ip, device.httpPort);
    DialogConventions::showModal(nullptr, box);
}

// Text that is empty, negative, not decimal or above 4294967295 gives 0 instead of stopping the
// operation: "80" gives 80, while "" and "80x" give 0. TRUEN_network_udp() uses it for the two
// ports of its packet.
quint32 decimalOrZero(const QString &text)
{
    bool ok = false;
    const uint value = text.toUInt(&ok, 10);
    return ok ? value : 0;
}

} // namespace

// ---- TONMIND ------------------------------------------------------------------------------------

void tvtNetworkSetup::TONMIND_network()
{
    Tonmind::QueryPairs values;
    if (ui->RadioDHCP_TVT->isChecked()) {
        // With DHCP the query holds this one pair only; whatever stands in the three address
        // fields is not sent.
        values = { { QStringLiteral("dhcp"), QStringLiteral("1") } };
    } else {
        values = { { QStringLiteral("dhcp"), QStringLiteral("0") },
                   { QStringLiteral("netip"), ui->IP_TVT->text() },
                   { QStringLiteral("netmask"), ui->NetMask_TVT->text() },
                   { QStringLiteral("gateway"), ui->Gateway_TVT->text() } };
    }
    const QUrl url = Tonmind::apiUrl(*info, { ui->Username_TVT->text(), ui->Password_TVT->text() },
                                     QStringLiteral("set"), QStringLiteral("network"), values);
    // The empty URL is the sign that the record's address or port cannot be used. It has to be
    // caught before the exchange, and the dialog stays open because only a new scan can change the
    // record.
    if (url.isEmpty()) {
        showUnfitAddress(*info);
        return;
    }

    HttpExchange http(networkManager, RequestKind::Change);
    // get() hands back the finished result, so the user can close the dialog before it returns.
    // That is why closedMeanwhile() is asked before anything is logged or shown.
    const HttpResult reply = http.get(url);
    if (closedMeanwhile())
        return;

    const QByteArray body = replyText(reply.body);
    if (reply.ok())
        qDebug().noquote() << "TONMIND Net-Configuration Res:"
                           << LogExcerpt::of(body, {ui->Password_TVT->text()});
    else
        qDebug().noquote() << "TONMIND Network:" << Tonmind::loggableUrl(url) << "Error:" << reply.errorName();

    // reply.ok() above only picks the log line. What the user sees is decided here from the
    // transport error and the body together, so a delivered reply does not count as success by
    // itself.
    const Tonmind::ApiOutcome outcome = Tonmind::judgeApiReply(reply.error, body);
    if (outcome == Tonmind::ApiOutcome::Succeeded) {
        // A successful change closes without a message, unlike TONMIND_reset(), which reports its
        // success first.
        close();
        return;
    }
    DialogConventions::Box box;
    box.icon = QMessageBox::Warning;
    box.title = QStringLiteral("Network");
    box.text = outcome == Tonmind::ApiOutcome::LoginFailed ? QStringLiteral("Failed Authentication.")
                                                           : QStringLiteral("Failed to set configuration.");
    box.windowIcon = WindowLogo;
    DialogConventions::showModal(nullptr, box);
}

// Reboot and restore differ only in the action name and the box title; the account check, the
// request and the judgement of the reply are shared. A call without an argument reboots.
void tvtNetworkSetup::TONMIND_reset(bool isReboot)
{
    if (!checkAccount())
        return;
    const QUrl url = Tonmind::apiUrl(*info, { ui->Username_TVT->text(), ui->Password_TVT->text() },
                                     QStringLiteral("system"),
                                     isReboot ? QStringLiteral("reboot") : QStringLiteral("restore"));
    if (url.isEmpty()) {
        showUnfitAddress(*info);
        return;
    }

    HttpExchange http(networkManager, RequestKind::Change);
    const HttpResult reply = http.get(url);
    if (closedMeanwhile())
        return;

    const QByteArray body = replyText(reply.body);
    if (reply.ok())
        qDebug().noquote() << "TONMIND Reset Res:" << LogExcerpt::of(body, {ui->Password_TVT->text()});
    else
        qDebug().noquote() << "TONMIND Reset:" << Tonmind::loggableUrl(url) << "Error:" << reply.errorName();

    const Tonmind::ApiOutcome outcome = Tonmind::judgeApiReply(reply.error, body);
    DialogConventions::Box box;
    box.icon = QMessageBox::Information;
    box.title = isReboot ? QStringLiteral("Reboot") : QStringLiteral("Restore");
    box.windowIcon = WindowLogo;
    // One case for each outcome and no default: an outcome added later without a case here would
    // leave the box without text.
    switch (outcome) {
    case Tonmind::ApiOutcome::Succeeded:
        box.text = QStringLiteral("Success");
        break;
    case Tonmind::ApiOutcome::LoginFailed:
        box.text = QStringLiteral("Failed Authentication.");
        break;
    case Tonmind::ApiOutcome::Failed:
        box.text = QStringLiteral("Failed");
        break;
    }
    // The box is modal, so the result has been read before the dialog closes below. After a
    // refused login or a failure the dialog stays, and the account can be corrected.
    DialogConventions::showModal(nullptr, box);
    if (outcome == Tonmind::ApiOutcome::Succeeded)
        close();
}

// ---- TRUEN --------------------------------------------------------------------------------------

bool tvtNetworkSetup::truenAccountFits()
{
    // The limit counts bytes of the local encoding, not characters. Where that encoding is UTF-8,
    // 15 plain letters and one "é" are 16 characters but 17 bytes, too many for a 16-byte field.
    // Both texts are tested before anything is shown, so one message can name both.
    ImproperSettings failed;
    failed.requireFits(QCoreApplication::translate("tvtNetworkSetup", "Username"),
                       ui->Username_TVT->text().toLocal8Bit(), Truen::UserName.size);
    failed.requireFits(QCoreApplication::translate("tvtNetworkSetup", "Password"),
                       ui->Password_TVT->text().toLocal8Bit(), Truen::Password.size);
    if (failed.isEmpty())
        return true;
    DialogConventions::showImproperSettings(failed);
    return false;
}

void tvtNetworkSetup::TRUEN_network_udp()
{
    if (!truenAccountFits())
        return;

    Truen::IpSettings settings;
    settings.mac = info->mac;
    settings.dhcp = ui->RadioDHCP_TVT->isChecked();
    if (settings.dhcp) {
        // The camera keeps reporting where it is until its DHCP lease says
        // otherwise.
        settings.ipAddress = info->ip;
        settings.gateway = info->gateway;
        settings.netmask = info->netmask;
    } else {
        // Only here do the edit fields count; they have to be validated before this method is
        // called, as it takes them unchecked.
        settings.ipAddress = ui->IP_TVT->text();
        settings.gateway = ui->Gateway_TVT->text();
        settings.netmask = ui->NetMask_TVT->text();
    }
    // The packet carries the ports along with the address, so the values from the record are
    // repeated here; a port text that is not a number goes out as 0.
    settings.dataPort = decimalOrZero(info->livePort);
    settings.httpPort = decimalOrZero(info->webPort);
    settings.userName = ui->Username_TVT->text();
    settings.password = ui->Password_TVT->text();
    const QByteArray packet = Truen::buildIpSet(settings);

    // The packet carries the account in clear: it leaves only from the
    // interface the camera was found on.
    const QList<QHostAddress> locals = accountPacketAddresses();
    // Override cursors are stacked, so this call needs exactly one restore. It is restored right
    // after the send, ahead of both early returns, or the busy cursor would stay on the whole
    // application.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // With no local address no wire is created and the count is 0. Otherwise the temporary wire
    // lives until the end of this statement, which covers the whole send.
    const int sent = locals.isEmpty() ? 0 : TvtFamilyWire::create()->sendTruenSettings(packet, locals, pacer);
    QApplication::restoreOverrideCursor();
    // This comes before the test for zero: a dialog closed before the first packet went out would
    // otherwise be told that the PC has no usable address. The pacer is asked, not the requests,
    // since this way sends no HTTP request.
    if (pacer.isCancelled())
        return;

    if (sent == 0) {
        DialogConventions::Box box;
        box.icon = QMessageBox::Warning;
        box.text = QCoreApplication::translate("tvtNetworkSetup",
                                               "The settings could not be sent: this PC has no usable IPv4 "
                                               "address on the selected network interface.");
        DialogConventions::showModal(nullptr, box);
        return;
    }
    // No answer is read on this way: a count above zero is all that is known, and it is taken as
    // success.
    close();
}

void tvtNetworkSetup::TRUEN_reset(bool isReboot)
{
    if (!checkAccount())
        return;
    // Either operation is a write of a single parameter through the same call; only the name and
    // value differ.
    const TruenParamList params = isReboot ? TruenParamList{ { QStringLiteral("SYS_REBOOT"), QStringLiteral("0") } }
                                           : TruenParamList{ { QStringLiteral("SYS_RESET_V2"), QStringLiteral("7") } };
    const TruenParamResult result
        = truenWriteParams(*info, params, ui->Username_TVT->text(), ui->Password_TVT->text());
    // Closed while the camera was asked: the Digest retry did not go out,
    // and there is nobody to tell.
    if (closedMeanwhile())
        return;

    // Handled apart from the other failures because nothing was sent: the user is told to scan
    // again instead of reading a plain "Failed".
    if (result.outcome == TruenParamResult::UnfitAddress) {
        showUnfitAddress(*info);
        return;
    }
    if (!result.succeeded())
        qDebug().noquote() << "TRUEN Reset, Error:" << result.errorName()
                           << LogExcerpt::of(replyText(result.body), { ui->Password_TVT->text() });

    DialogConventions::Box box;
    box.icon = result.succeeded() ? QMessageBox::Information : QMessageBox::Warning;
    box.title = isReboot ? QStringLiteral("Reboot") : QStringLiteral("Factory Reset");
    box.text = result.succeeded() ? QStringLiteral("Success") : QStringLiteral("Failed");
    DialogConventions::showModal(nullptr, box);
    // As in TONMIND_reset(), the dialog closes only after the message, and only on success.
    if (result.succeeded())
        close();
}
