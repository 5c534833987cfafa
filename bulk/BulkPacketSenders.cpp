/*
 * Each sender turns one row's record, new address and account into a request, hands it to its
 * family's transport and folds the result into a RowOutcome. QZ, OMV, GLINT and TRUEN rows are
 * judged on the datagram count alone, record and HITRON rows are left awaiting, and a TVT row is
 * settled from the exchange that runs inside the call. Nothing is kept between calls. The caller's
 * pacer is the one shared object: its cancelled state decides whether a send that put out nothing
 * fails the row or leaves it unchanged.
 */
#include "bulk/BulkPacketSenders.h"

#include "base/ProcessState.h"
#include "net/Pacer.h"
#include "protocol/AddressSenders.h"
#include "protocol/GlintSetIpPacket.h"
#include "protocol/OmvMessage.h"
#include "protocol/TvtIpsetMessage.h"

#include <QDebug>

#include <optional>

using namespace BulkIp;

namespace {

// Where the packets that name the device by its record go out from.
QList<QHostAddress> firstIpv4OfSelectedNic()
{
    // mid() on an empty list gives an empty list, so an interface without an IPv4 address reaches
    // the transport as "no source" and needs no check here; [A, B] becomes [A].
    return selectedNicIPv4Addresses().mid(0, 1);
}

BulkIpRequests::Account requestAccount(const AppSettings::Account &account)
{
    return { account.user, account.password };
}

// A packet the device does not answer: it is done once it went out.
RowOutcome sentUnanswered(int datagrams, const Pacer &pacer, const char *family)
{
    // One datagram is enough for Completed. Only a count of 0 goes on to nothingSent(), which
    // tells a close from a missing address.
    return datagrams == 0 ? BulkPacketSenders::nothingSent(pacer, family) : RowOutcome::settled(Completed);
}

} // namespace

namespace BulkPacketSenders {

RowOutcome nothingSent(const Pacer &pacer, const char *family)
{
    // Asked before anything is logged or failed: a cancelled send can end with a count of 0 too,
    // and the row would otherwise turn Failed because the dialog was closing.
    if (pacer.isCancelled())
        return RowOutcome::unchanged();
    qDebug().noquote() << "Bulk IP:" << family << "nothing could be sent (no usable local address)";
    return RowOutcome::settled(Failed);
}

RowOutcome sendQzSetNetwork(const camInfo &info, const BulkIpRequests::Assignment &to, Pacer &pacer)
{
    // Read once and put into both packets, so the set-network and the reboot request name the same
    // source.
    const QString sourceMac = selectedNicHardwareAddress();
    // Both packets go over in one call that takes no pacer; the pacer is used below only to judge
    // a count of 0.
    const AddressSenders::Sent sent =
        AddressSenders::sendQzSetNetwork(firstIpv4OfSelectedNic(), BulkIpRequests::qzSetNetwork(info, to, sourceMac),
                                         BulkIpRequests::qzReboot(info, sourceMac));
    return sentUnanswered(sent.datagrams, pacer, "QZ");
}

RowOutcome sendRecordSetNetwork(const camInfo &info, const BulkIpRequests::Assignment &to,
                                const AppSettings::Account &account, Pacer &pacer)
{
    const QByteArray record = BulkIpRequests::recordSetNetwork(info, to, requestAccount(account));
    const AddressSenders::Sent sent = AddressSenders::sendDeviceRecord(firstIpv4OfSelectedNic(), record, pacer);
    if (sent.datagrams == 0)
        return nothingSent(pacer, "RN");
    qDebug().noquote() << to.ip << "  sent data";
    // Sending proves nothing about the device, so the row stays InProgress until its answer or its
    // time bound settles it.
    return RowOutcome::awaiting();
}

RowOutcome sendOmvSetNetwork(const camInfo &info, const BulkIpRequests::Assignment &to,
                             const AppSettings::Account &account, Pacer &pacer)
{
    // Stays empty for a device that asks for no login, so a password holding "&" does not stop
    // that row; the name is checked in either case.
    std::optional<Omv::Account> omvAccount;
    if (info.authRequired)
        omvAccount = Omv::Account{ account.user, account.password, QString() };
    // Checked before the text is built. A name such as "Gate=2" ends here, and the log gives the
    // MAC without the offending value, which may be the password.
    if (!Omv::valuesThatBreakText(info.name, omvAccount).isEmpty()) {
        qDebug().noquote() << "Bulk IP: OMV" << info.mac << "not sent: \"&\" or \"=\" in the name or account";
        return RowOutcome::settled(TextNotSendable);
    }
    const QByteArray text =
        BulkIpRequests::omvSetStatic(info, to, requestAccount(account), AppSettings::omvAuthToken());
    const AddressSenders::Sent sent = AddressSenders::sendOmvText(firstIpv4OfSelectedNic(), text);
    return sentUnanswered(sent.datagrams, pacer, "OMV");
}

RowOutcome sendHitronSetNetwork(const camInfo &info, const BulkIpRequests::Assignment &to, Pacer &pacer,
                                const std::function<void(const QByteArray &)> &onAnswer)
{
    const AddressSenders::Sent sent = AddressSenders::sendHitron(
        firstIpv4OfSelectedNic(), BulkIpRequests::hitronSetIp(info, to), pacer, onAnswer);
    if (sent.datagrams == 0)
        return nothingSent(pacer, "HITRON");
    return RowOutcome::awaiting();
}

RowOutcome sendTvtSetNetwork(const camInfo &info, const BulkIpRequests::Assignment &to,
                             const AppSettings::Account &account, Pacer &pacer)
{
    // Tested before the exchange is set up, so that an empty list takes the same
    // cancelled-or-failed decision as the other families.
    const QList<QHostAddress> locals = accountPacketAddresses();
    if (locals.isEmpty())
        return nothingSent(pacer, "TVT");
    TvtIpsetExchange exchange;
    exchange.senderAddresses = locals;
    exchange.ownAddresses = locals;
    exchange.deviceAddress = QHostAddress(info.ip);
    exchange.joinInterfaces = activeIpv4Interfaces();
    // The devices answer to a group of their own, which is joined besides the
    // request group; the PC's own requests that come back through the latter
    // name no requester and are dropped.
    exchange.groups = { TvtIpset::requestGroup(), TvtIpset::answerGroup() };
    const TvtIpsetExchange::Result result = exchange.run(BulkIpRequests::tvtSet(info, to, account.password), pacer);
    // Two levels are read in order: outcome says how the exchange ended, and result.result counts
    // only under Answered. An answer with a code other than success or login failure makes the row
    // Failed, while silence makes it NoResponse.
    switch (result.outcome) {
    case TvtIpsetExchange::Outcome::BindFailed:
        return RowOutcome::settled(Failed);
    case TvtIpsetExchange::Outcome::NoAnswer:
        return RowOutcome::settled(NoResponse);
    case TvtIpsetExchange::Outcome::Answered:
        if (result.result == TvtIpset::ResultSuccess)
            return RowOutcome::settled(Completed);
        if (result.result == TvtIpset::ResultLoginFailed)
            return RowOutcome::settled(LoginFailed);
        return RowOutcome::settled(Failed);
    // Leaves the switch for the return below, which an outcome without a case of its own would
    // reach as well.
    case TvtIpsetExchange::Outcome::Cancelled:
        break;
    }
    return RowOutcome::unchanged();
}

RowOutcome sendGlintSetNetwork(const camInfo &info, const BulkIpRequests::Assignment &to,
                               const AppSettings::Account &account, Pacer &pacer)
{
    const QByteArray packet = BulkIpRequests::glintSetIp(info, to, requestAccount(account));
    // The broadcast returns its datagram count directly, where the AddressSenders calls wrap
    // theirs in a Sent.
    return sentUnanswered(broadcastGlintSetIpPacket(packet, accountPacketAddresses(), pacer), pacer, "GLINT");
}

RowOutcome sendTruenSetNetwork(const camInfo &info, const BulkIpRequests::Assignment &to,
                               const AppSettings::Account &account, Pacer &pacer)
{
    const QByteArray packet = BulkIpRequests::truenIpSet(info, to, requestAccount(account));
    const AddressSenders::Sent sent = AddressSenders::sendTruen(accountPacketAddresses(), packet, pacer);
    return sentUnanswered(sent.datagrams, pacer, "TRUEN");
}

} // namespace BulkPacketSenders
