#include "BulkDialogFixture.h"
#include "SetupDialogBench.h"
#include "TvtFamilyTestWire.h"

#include "base/ProcessState.h"
#include "devicelist/DeviceTableRoles.h"
#include "firmware/FwTruenUploadClient.h"
#include "firmware/FwUpdateState.h"
#include "firmware/FwUpgradeDialog.h"
#include "net/HttpExchange.h"
#include "bulk/CodecSetting.h"
#include "bulk/MultiIpSetting.h"
#include "bulk/MultiPasswordSetting.h"
#include "bulk/TimeSetting.h"
#include "platform/PlatformServices.h"
#include "platform/vendor/EncpClientLibrary.h"
#include "setup/camera/CellinxSettingDialog.h"
#include "setup/camera/EtroNetworkSetup.h"
#include "setup/camera/HitronNetworkSetup.h"
#include "setup/camera/NetworkSetup.h"
#include "setup/camera/qzNetworkSetup.h"
#include "setup/camera/rnNetworkSetup.h"
#include "setup/camera/tvtNetworkSetup.h"
#include "setup/storage/GlintNetwork.h"
#include "setup/storage/MoltNetworkSetup.h"
#include "setup/storage/iSCSINetworkSetup.h"

#include "ui_MultiIpSetting.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QSettings>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <functional>
#include <memory>

// One run at a time, for every dialog that pauses or waits for a device. A
// dialog's run goes through pauses (a pause on the wire, a request in
// flight); at each of them the user may click the control that started the
// run once more, or close the window. The rule: the second click starts
// nothing (the run goes out once, with the boxes of one run), closing ends
// the run there (nothing more goes out, no box after the window has gone),
// and either way the application's busy cursor is given back.
//
// A row of the table says how to make the dialog, which control starts the
// run, how to reach its pauses, how many pauses one run goes through and how
// to count what went out. To add a dialog, write a function that returns its
// Row and list it in rowMakers() below; both tests then run it once per
// pause. Its devices live in shared pointers that the Row's functions
// capture. The pauses are reached through what the run waits on: a
// recording wire's onPause (armWire), the TVT-family wire's (armTvtWire), an
// HttpDevice, whose every request (or those pauseAt picks) holds the run
// until the test has acted, or, for a pause on a timer of the dialog's own,
// the signal of its client that starts it. A run that goes on after the
// click has returned says when it has ended (ended); one whose network
// managers may still send on their own after a close gives them settleMs.
namespace {

using AtPause = std::function<void()>;

struct Row
{
    // A new dialog, shown and filled, ready for a run (the test deletes it).
    std::function<QDialog *()> make;
    // objectName of the control that starts the run; it is clicked to start
    // it and clicked again at a pause.
    QString control;
    // Arms the hook that calls atPause at every pause the run reaches. The
    // hook may run atPause inside the pause (a recording wire), or from the
    // event loop while a request it holds back waits for its answer.
    std::function<void(const AtPause &atPause)> reach;
    // Pauses that one undisturbed run goes through.
    int pauses = 1;
    // What has gone out so far: datagrams, requests, library calls.
    std::function<int()> sent;
    // What one undisturbed run sends.
    int once = 0;
    // The boxes one undisturbed run shows, "title | text", in order.
    QStringList boxes;
    // True once the run has ended; runs that end before the click returns
    // need none.
    std::function<bool(QDialog *)> ended;
    // Requests that run on their own after the run has ended (a network
    // manager answering a challenge) would come within this time on
    // loopback: a close waits it out before it counts what went out.
    int settleMs = 0;
    // For a run whose devices answer late (HttpDevice::lateMs): the requests
    // they hold unanswered, and those the dialog has given up (closed their
    // connection before the answer came). Unset for the others.
    std::function<int()> unanswered;
    std::function<int()> givenUp;
};

using RowMaker = Row (*)();

// ---- the devices -------------------------------------------------------------------------------

// A recording wire in place of the UDP network of the setup dialogs, and a
// recording TVT-family wire; installed for the whole test.
std::shared_ptr<WireLog> &wireLog()
{
    static std::shared_ptr<WireLog> log;
    return log;
}

std::shared_ptr<TvtWireLog> &tvtWireLog()
{
    static std::shared_ptr<TvtWireLog> log;
    return log;
}

// A device played by a web server on a loopback address. Every request it
// gets is a pause of the run, which waits for the answer: the answer is held
// back until the test has acted, then sent. pauseAt picks the requests that
// count as pauses (all of them unless set). A device that answers late
// (lateMs) is acted on that long after the request came, when the dialog's
// own pauses after it have run out and only the answer is awaited, and
// answers as long again after that.
struct HttpDevice
{
    std::function<loopback::Response(const loopback::Request &)> answer;
    std::function<bool(const loopback::Request &)> pauseAt;
    AtPause atPause;
    int lateMs = 0;
    loopback::Server server{ [this](const loopback::Request &request) {
        loopback::Response response = answer ? answer(request) : loopback::Response::ok("OK\r\n");
        if (!atPause || (pauseAt && !pauseAt(request)))
            return response;
        if (lateMs > 0) {
            // Each answer on its own clock, so that every request is a pause
            // of its own while its answer is due.
            QTimer::singleShot(lateMs, &guard, [this] { atPause(); });
            response.delayMs = 2 * lateMs;
            return response;
        }
        QTimer::singleShot(0, &guard, [this] {
            atPause();
            server.answerDeferred();
        });
        return loopback::Response::later(response);
    } };
    QObject guard;

    HttpDevice(const QHostAddress &address, quint16 port = 0)
    {
        if (!server.listen(address, port))
            qFatal("cannot listen on %s:%u", qPrintable(address.toString()), port);
    }
    int requests() const { return server.requests().size(); }
};

loopback::Response basicChallenge()
{
    loopback::Response r;
    r.status = 401;
    r.reason = "Unauthorized";
    r.headers = { { "WWW-Authenticate", "Basic realm=\"Camera\"" } };
    return r;
}

// Answers a request without an account with a Basic challenge, one with an
// account with "OK".
loopback::Response basicDoor(const loopback::Request &request)
{
    return request.hasHeader("Authorization") ? loopback::Response::ok("OK\r\n") : basicChallenge();
}

void armWire(const AtPause &atPause)
{
    wireLog()->onPause = [atPause](int) { atPause(); };
}

void armTvtWire(const AtPause &atPause)
{
    tvtWireLog()->onPause = [atPause](int) { atPause(); };
}

// The run's pauses are the device's held answers; what went out, the
// requests it got.
void pausedBy(Row &row, const std::shared_ptr<HttpDevice> &device)
{
    row.reach = [device](const AtPause &atPause) { device->atPause = atPause; };
    row.sent = [device] { return device->requests(); };
    if (device->lateMs > 0) {
        row.unanswered = [device] { return device->server.unanswered(); };
        row.givenUp = [device] { return device->server.givenUp(); };
    }
}

int wireSends()
{
    return wireLog()->sent.size();
}

// A record as the RN-type devices send it, carrying the MAC text the set
// requests are built from.
QByteArray deviceReply(const QByteArray &mac)
{
    QByteArray reply(371, '\0');
    reply[0] = 3;
    reply.replace(72, mac.size(), mac);
    return reply;
}

// A device that takes a change at once and answers it only once the work is
// done: later than the HTTP time-out, which make() shortens to 200 ms for the
// dialog and its run (the test's cleanup restores it). A change is waited
// for up to the command time-out all the same, so its answer is a pause of
// the run of its own. The device's reads are answered at once, within the
// HTTP time-out.
constexpr int ShortHttpTimeOutMs = 200;
constexpr int ChangeAnsweredLateMs = 600;

std::function<QDialog *()> onShortHttpTimeOut(std::function<QDialog *()> make)
{
    return [make] {
        QSettings().setValue(QStringLiteral("http/timeoutMs"), ShortHttpTimeOutMs);
        return make();
    };
}

bool isApply(const loopback::Request &request)
{
    return request.query().value("action") == QLatin1String("apply");
}

// ---- the rows: camera setup --------------------------------------------------------------------

const QString ChangesMade
    = "Changes made. The camera will restart and should appear in the application momentarily.";

// OMV on old firmware, moved from DHCP to a static address: the command from
// both machine addresses, the 3000 ms wait, then the reboot request (which
// the OMV dialog's own test follows) and the box.
Row omvApply()
{
    Row row;
    row.make = [] {
        camInfo c;
        c.type = "OMV";
        c.name = "Lobby";
        c.mac = "00:1F:54:00:00:09";
        c.ip = "10.81.4.9";
        c.netmask = "255.255.0.0";
        c.gateway = "10.81.0.254";
        c.dhcp = "true";
        c.httpPort = "80";
        auto *dialog = new NetworkSetup;
        dialog->fillData(c, QStringLiteral("2.6.0820"));
        dialog->show();
        field<QRadioButton>(dialog, "staticRadio")->click();
        field<QLineEdit>(dialog, "ipAddress")->setText("127.0.29.1");
        return dialog;
    };
    row.control = "applyButton";
    row.reach = armWire;
    row.pauses = 1;
    row.sent = wireSends;
    row.once = 2;
    row.boxes = QStringList{ "Reboot Required | This camera requires a reboot in order for any changes to take effect and to "
                  "display in the application. Continue?",
                  "Changes Made | " + ChangesMade };
    return row;
}

camInfo etroCamera()
{
    camInfo c;
    c.type = "ETRO";
    c.name = "Gate";
    c.mac = "00:1C:A8:91:00:01";
    c.ip = "127.0.29.2";
    c.netmask = "255.255.0.0";
    c.gateway = "10.81.0.254";
    c.dhcp = "false";
    c.httpPort = "8080";
    return c;
}

// The ETRO camera challenges every request; the dialog answers with the
// account pair. A challenged request marks the pause that follows its send.
Row etroRow(const char *control, int pauses, int once, int lateMs = 0)
{
    static QString user = QStringLiteral("admin");
    static QString password = QStringLiteral("1234");
    auto camera = std::make_shared<HttpDevice>(QHostAddress("127.0.29.2"), 80);
    camera->answer = basicDoor;
    camera->pauseAt = [](const loopback::Request &request) { return !request.hasHeader("Authorization"); };
    camera->lateMs = lateMs;
    Row row;
    row.make = [] {
        auto *dialog = new EtroNetworkSetup;
        dialog->fillData(etroCamera(), &user, &password);
        dialog->show();
        return dialog;
    };
    if (lateMs > 0)
        row.make = onShortHttpTimeOut(row.make);
    row.control = control;
    pausedBy(row, camera);
    // The dialog's requests run to their end after it has closed.
    row.unanswered = nullptr;
    row.givenUp = nullptr;
    row.pauses = pauses;
    row.once = once;
    row.settleMs = 500;
    return row;
}

// Settings, the 830 ms pause, reboot, the 3600 ms pause: each request
// challenged, then sent with the account.
Row etroApply()
{
    return etroRow("applyChanges", 2, 4);
}

Row etroReboot()
{
    return etroRow("Reboot", 1, 2);
}

Row etroRebootAfterHttpTimeOut()
{
    return etroRow("Reboot", 1, 2, ChangeAnsweredLateMs);
}

camInfo hitronCamera(quint16 webPort = 80)
{
    camInfo c;
    c.type = "HITRON";
    c.name = "Yard";
    c.mac = "00:1b:d3:00:00:21";
    c.ip = "127.0.29.3";
    c.netmask = "255.255.0.0";
    c.gateway = "10.81.0.1";
    c.dhcp = "false";
    c.webPort = QString::number(webPort);
    return c;
}

// A packet operation: one send from each machine address, then 250 ms
// slices until the camera answers, which it does in the first.
Row hitronPacket(const char *control, const char *answerLe, const QString &box)
{
    QByteArray answer(740, '\0');
    answer.replace(0, 4, QByteArray::fromHex(answerLe));
    answer.replace(132, 17, "00:1B:D3:00:00:21");
    Row row;
    row.make = [] {
        auto *dialog = new HitronNetworkSetup;
        dialog->fillData(hitronCamera());
        dialog->show();
        return dialog;
    };
    row.control = control;
    row.reach = [answer](const AtPause &atPause) {
        wireLog()->onPause = [atPause, answer](int) {
            wireLog()->answers = { answer };
            atPause();
        };
    };
    row.sent = wireSends;
    row.once = 2;
    row.boxes = QStringList{ " | " + box };
    return row;
}

Row hitronStatic()
{
    return hitronPacket("applyChanges", "ed030000", "Successful Static IP settings.");
}

Row hitronReboot()
{
    return hitronPacket("Reboot", "ef030000", "Successful reboot.");
}

Row hitronDefault()
{
    return hitronPacket("factoryDefault", "f5030000", "Successful factory default reset.");
}

// DHCP goes to the camera's web interface; the run waits for the answer.
Row hitronDhcpRow(int lateMs)
{
    auto camera = std::make_shared<HttpDevice>(QHostAddress("127.0.29.3"));
    camera->answer = [](const loopback::Request &) { return loopback::Response::ok("res=200"); };
    camera->lateMs = lateMs;
    Row row;
    row.make = [camera] {
        auto *dialog = new HitronNetworkSetup;
        dialog->fillData(hitronCamera(camera->server.port().toUShort()));
        dialog->show();
        field<QRadioButton>(dialog, "RadioDHCP")->click();
        return dialog;
    };
    if (lateMs > 0)
        row.make = onShortHttpTimeOut(row.make);
    row.control = "applyChanges";
    pausedBy(row, camera);
    row.once = 1;
    row.boxes = QStringList{ " | Successful DHCP settings." };
    row.ended = [](QDialog *dialog) { return !dialog->isVisible() || dialog->isEnabled(); };
    row.settleMs = 500;
    return row;
}

Row hitronDhcp()
{
    return hitronDhcpRow(0);
}

Row hitronDhcpAfterHttpTimeOut()
{
    return hitronDhcpRow(ChangeAnsweredLateMs);
}

camInfo tvtFamilyDevice(const char *family, const QString &httpPort = QString())
{
    camInfo c;
    c.type = family;
    c.name = "Lobby";
    c.mac = "00:11:22:33:44:55";
    c.ip = "127.0.29.4";
    c.netmask = "255.255.0.0";
    c.gateway = "10.81.0.254";
    c.dhcp = "false";
    c.httpPort = httpPort;
    c.webPort = "80";
    c.livePort = "9008";
    c.tvtKind = 1;
    return c;
}

// The TVT-family dialog keeps a pointer to its record.
class TvtFamilyDialog : public tvtNetworkSetup
{
public:
    explicit TvtFamilyDialog(const camInfo &device)
        : record(device)
    {
        fillData(&record);
        show();
    }
    camInfo record;
};

// The settings message from the one local address: three sends 200 ms
// apart; nobody answers.
Row tvtApply()
{
    Row row;
    row.make = [] { return new TvtFamilyDialog(tvtFamilyDevice("TVT")); };
    row.control = "applyChanges_TVT";
    row.reach = armTvtWire;
    row.pauses = 3;
    row.sent = [] { return tvtWireLog()->datagrams; };
    row.once = 3;
    row.boxes = QStringList{ "Error | No Response" };
    return row;
}

Row tvtReset()
{
    Row row = tvtApply();
    row.control = "reset_TVT";
    row.boxes = QStringList{ "Factory reset | Reboot the device to restore the default \nconfiguration within 30 seconds" };
    return row;
}

// The TRUEN settings packet, then two read passes with their pauses.
Row truenSettings()
{
    Row row = tvtApply();
    row.make = [] { return new TvtFamilyDialog(tvtFamilyDevice("TRUEN", "80")); };
    row.pauses = 2;
    row.once = 1;
    row.boxes = QStringList();
    return row;
}

const QByteArray TonmindOk = "{\"result\":0,\"reason\":\"OK\"}\r\n";

Row tonmindRow(const char *control, const QString &box, int lateMs = 0)
{
    auto camera = std::make_shared<HttpDevice>(QHostAddress("127.0.29.4"));
    camera->answer = [](const loopback::Request &) { return loopback::Response::ok(TonmindOk); };
    camera->lateMs = lateMs;
    Row row;
    row.make = [camera] { return new TvtFamilyDialog(tvtFamilyDevice("TONMIND", camera->server.port())); };
    if (lateMs > 0)
        row.make = onShortHttpTimeOut(row.make);
    row.control = control;
    pausedBy(row, camera);
    row.once = 1;
    if (!box.isEmpty())
        row.boxes = QStringList{ box };
    return row;
}

Row tonmindApply()
{
    return tonmindRow("applyChanges_TVT", QString());
}

Row tonmindReboot()
{
    return tonmindRow("reboot_TVT", "Reboot | Success");
}

Row tonmindRestore()
{
    return tonmindRow("reset_TVT", "Restore | Success");
}

Row tonmindRestoreAfterHttpTimeOut()
{
    return tonmindRow("reset_TVT", "Restore | Success", ChangeAnsweredLateMs);
}

// The parameter write: challenged first, then sent with the Digest answer.
Row truenRow(const char *control, const QString &box, int lateMs = 0)
{
    auto door = std::make_shared<loopback::DigestDoor>();
    door->user = "admin";
    door->password = "1234";
    auto camera = std::make_shared<HttpDevice>(QHostAddress("127.0.29.4"));
    camera->answer = [door](const loopback::Request &request) { return door->handle(request, "OK\r\n"); };
    camera->lateMs = lateMs;
    // The challenge comes at once, as a read's answer would; a late camera
    // is late with the retry that carries the change.
    if (lateMs > 0)
        camera->pauseAt = [](const loopback::Request &request) { return request.hasHeader("Authorization"); };
    Row row;
    row.make = [camera] { return new TvtFamilyDialog(tvtFamilyDevice("TRUEN", camera->server.port())); };
    if (lateMs > 0)
        row.make = onShortHttpTimeOut(row.make);
    row.control = control;
    pausedBy(row, camera);
    row.pauses = lateMs > 0 ? 1 : 2;
    row.once = 2;
    row.boxes = QStringList{ box };
    return row;
}

Row truenReboot()
{
    return truenRow("reboot_TVT", "Reboot | Success");
}

Row truenReset()
{
    return truenRow("reset_TVT", "Factory Reset | Success");
}

Row truenResetAfterHttpTimeOut()
{
    return truenRow("reset_TVT", "Factory Reset | Success", ChangeAnsweredLateMs);
}

// Three sends 200 ms apart from the selected interface, then the wait for
// the answer; nobody refuses.
Row rnRow(const char *control)
{
    Row row;
    row.make = [] {
        camInfo c;
        c.type = "RN";
        c.name = "IP Camera";
        c.mac = "02:5A:00:00:00:07";
        c.ip = "10.81.2.20";
        c.netmask = "255.255.0.0";
        c.gateway = "10.81.0.254";
        c.dhcp = "false";
        c.rawReply = deviceReply("02:5A:00:00:00:07");
        auto *dialog = new rnNetworkSetup;
        dialog->fillData(c);
        dialog->show();
        return dialog;
    };
    row.control = control;
    row.reach = armWire;
    row.pauses = 4;
    row.sent = wireSends;
    row.once = 3;
    return row;
}

Row rnApply()
{
    return rnRow("applyChanges");
}

Row rnReboot()
{
    return rnRow("Reboot");
}

// The settings, a pause, the reboot, a pause, then the dialog closes.
Row qzApply()
{
    Row row;
    row.make = [] {
        camInfo c;
        c.type = "QZ";
        c.name = "QZ-N4200";
        c.model = "QZ-N4200";
        c.mac = "00:1A:2B:3C:4D:5E";
        c.ip = "10.81.1.10";
        c.netmask = "255.255.0.0";
        c.gateway = "10.81.0.254";
        c.dhcp = "false";
        c.dns = "8.8.8.8";
        c.commandPort = "7000";
        c.livePort = "7001";
        c.audioPort = "7002";
        c.downloadPort = "7003";
        c.recordingPort = "7004";
        c.webPort = "80";
        c.httpPort = "80";
        auto *dialog = new qzNetworkSetup(nullptr, 0x1ab);
        dialog->fillData(c);
        dialog->show();
        return dialog;
    };
    row.control = "applyChanges";
    row.reach = armWire;
    row.pauses = 2;
    row.sent = wireSends;
    row.once = 2;
    return row;
}

// ---- the rows: recorder and storage setup ------------------------------------------------------

camInfo storageDevice(const char *family)
{
    camInfo c;
    c.type = family;
    c.name = family;
    c.model = family;
    c.mac = "00:0E:C6:00:00:31";
    c.ip = "127.0.29.5";
    c.netmask = "255.255.0.0";
    c.gateway = "10.81.0.254";
    c.dhcp = "false";
    c.webPort = "80";
    c.commandPort = "9000";
    c.httpPort = "80";
    c.rawReply = deviceReply("00:0E:C6:00:00:31");
    return c;
}

// Two sends 250 ms apart, then the recorder's 2 s to take them.
Row glintApply()
{
    Row row;
    row.make = [] {
        auto *dialog = new GlintNetwork;
        dialog->fillData(storageDevice("GLINT"), QStringLiteral("admin"), QStringLiteral("1234"));
        dialog->show();
        return dialog;
    };
    row.control = "pnApply";
    row.reach = armWire;
    row.pauses = 3;
    row.sent = wireSends;
    row.once = 2;
    return row;
}

// One record from the one local address, then the wait for a refusal.
Row moltApply()
{
    Row row;
    row.make = [] {
        auto *dialog = new MoltNetworkSetup;
        dialog->fillData(storageDevice("MOLT"));
        dialog->show();
        return dialog;
    };
    row.control = "applyChanges_MOLT";
    row.reach = armWire;
    row.sent = wireSends;
    row.once = 1;
    return row;
}

Row iscsiApply()
{
    Row row = moltApply();
    row.make = [] {
        auto *dialog = new iSCSINetworkSetup;
        dialog->fillData(storageDevice("iSCSI"));
        dialog->show();
        return dialog;
    };
    row.control = "applyChanges_iSCSI";
    return row;
}

// The reserve-space call to the appliance's /rpc; the run waits for its
// answer.
Row iscsiReserveSpaceRow(int lateMs)
{
    auto appliance = std::make_shared<HttpDevice>(QHostAddress("127.0.29.5"), 80);
    appliance->answer = [](const loopback::Request &) {
        return loopback::Response::ok("{\"result\":true,\"error\":null}");
    };
    appliance->lateMs = lateMs;
    Row row = iscsiApply();
    if (lateMs > 0)
        row.make = onShortHttpTimeOut(row.make);
    row.control = "storageSpaceLimitSend";
    pausedBy(row, appliance);
    row.once = 1;
    row.boxes = QStringList{ " | Adjust complete" };
    row.ended = [](QDialog *dialog) {
        return !dialog->isVisible() || field<QAbstractButton>(dialog, "storageSpaceLimitSend")->isEnabled();
    };
    row.settleMs = 500;
    return row;
}

Row iscsiReserveSpace()
{
    return iscsiReserveSpaceRow(0);
}

Row iscsiReserveSpaceAfterHttpTimeOut()
{
    return iscsiReserveSpaceRow(ChangeAnsweredLateMs);
}

// The encoder-client library's stand-in, set up for the whole test: it plays
// one encoder-protocol device and logs every call.
EncpClientLibrary *&encpLibrary()
{
    static EncpClientLibrary *library = nullptr;
    return library;
}

QString &encpLog()
{
    static QString path;
    return path;
}

int encpCalls(const QString &call)
{
    int count = 0;
    QFile file(encpLog());
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (QJsonDocument::fromJson(line).object().value("call").toString() == call)
            ++count;
    }
    return count;
}

// The request through the library, then the dialog waits, disabled, until
// it searches once and closes. The countdown is the one pause; it starts
// as the click returns.
Row cellinxApply()
{
    Row row;
    row.make = [] {
        QFile::remove(encpLog());
        static camInfo record;
        record.type = "RN";
        record.name = "Encoder Lobby";
        record.mac = "00:0A:61:12:34:56";
        record.macBytes = { 0x00, 0x0A, 0x61, 0x12, 0x34, 0x56 };
        record.encpDeviceByte = 3;
        record.ip = "192.168.10.60";
        record.netmask = "255.255.255.0";
        record.gateway = "192.168.10.1";
        record.dhcp = "STATIC";
        auto *dialog = new CellinxSettingDialog(nullptr, *encpLibrary());
        dialog->fillData(&record);
        dialog->show();
        return dialog;
    };
    row.control = "pBtnApply";
    row.reach = [](const AtPause &atPause) { QTimer::singleShot(0, atPause); };
    row.sent = [] { return encpCalls("setNetwork") + encpCalls("search"); };
    row.once = 2;
    row.ended = [](QDialog *dialog) { return !dialog->isVisible(); };
    return row;
}

// ---- the rows: bulk dialogs --------------------------------------------------------------------

camInfo bulkDevice(const char *family, const QString &ip, const QString &mac, const QString &port)
{
    camInfo c;
    c.type = family;
    c.name = QString::fromLatin1(family) + " camera";
    c.model = c.name;
    c.mac = mac;
    c.ip = ip;
    c.netmask = "255.255.0.0";
    c.gateway = "10.81.0.254";
    c.dhcp = "false";
    c.webPort = port;
    c.httpPort = port;
    c.dataPort = "6036";
    return c;
}

template<typename Dialog>
bool notBusy(QDialog *dialog)
{
    return !static_cast<Dialog *>(dialog)->isBusy();
}

std::shared_ptr<HttpDevice> digestCamera(const char *address, const QByteArray &okBody)
{
    auto door = std::make_shared<loopback::DigestDoor>();
    door->user = "admin";
    door->password = "1234";
    auto camera = std::make_shared<HttpDevice>(QHostAddress(QLatin1String(address)));
    camera->answer = [door, okBody](const loopback::Request &request) { return door->handle(request, okBody); };
    return camera;
}

// A row whose run waits on one camera played by an HttpDevice.
Row cameraRow(const std::shared_ptr<HttpDevice> &camera, std::function<QDialog *()> make, const char *control,
              int pauses, int once, std::function<bool(QDialog *)> ended = {})
{
    Row row;
    row.make = std::move(make);
    row.control = control;
    pausedBy(row, camera);
    row.pauses = pauses;
    row.once = once;
    row.ended = std::move(ended);
    return row;
}

// The bulk address dialog over one camera, signed in, set to a factory
// reset.
QDialog *bulkIpResetDialog(const char *family, const char *ip, const char *mac, const QString &port)
{
    auto *dialog = new BulkDialog<MultiIpSetting>({ bulkDevice(family, ip, mac, port) });
    dialog->form()->Username->setText("admin");
    dialog->form()->Password->setText("1234");
    dialog->show();
    dialog->form()->RadioFactory_Multi->click();
    return dialog;
}

// The bulk address dialog over one camera, signed in, to give it newIp.
QDialog *bulkIpAssignDialog(const char *family, const char *ip, const char *mac, const QString &port,
                            const char *newIp)
{
    auto *dialog = new BulkDialog<MultiIpSetting>({ bulkDevice(family, ip, mac, port) });
    dialog->form()->IP_Multi_Start->setText(newIp);
    dialog->form()->IP_Multi_End->setText(newIp);
    dialog->form()->Netmask_Multi->setText("255.255.0.0");
    dialog->form()->Gateway_Multi->setText("10.81.0.254");
    dialog->form()->Username->setText("admin");
    dialog->form()->Password->setText("1234");
    dialog->show();
    return dialog;
}

// Bulk addresses, factory reset of a TRUEN camera: the parameter write,
// challenged first, then sent with the Digest answer.
Row bulkIpReset()
{
    auto camera = digestCamera("127.0.29.6", "OK\r\n");
    return cameraRow(
        camera,
        [camera] { return bulkIpResetDialog("TRUEN", "127.0.29.6", "00:1C:A8:71:00:01", camera->server.port()); },
        "applyChanges_Multi", 2, 2);
}

// Bulk addresses, factory reset of an RN camera: the reset request,
// challenged first, then sent with the account its URL carries. The walk
// is over once the request is out; the run only when the camera's answer
// has come.
Row bulkIpRnReset()
{
    auto camera = digestCamera("127.0.29.15", "OK\r\n");
    Row row = cameraRow(
        camera, [camera] { return bulkIpResetDialog("RN", "127.0.29.15", "00:1C:A8:31:00:15", camera->server.port()); },
        "applyChanges_Multi", 2, 2, notBusy<MultiIpSetting>);
    row.settleMs = 500;
    return row;
}

// Bulk addresses to an ETRO camera: the settings request, challenged, then
// sent with the account; after the camera's pause the reboot request, which
// the dialog's network manager sends with the account it has learnt. Each
// is answered later, through that manager.
Row bulkIpEtroAssign()
{
    auto camera = std::make_shared<HttpDevice>(QHostAddress("127.0.29.16"), 80);
    camera->answer = basicDoor;
    Row row = cameraRow(
        camera, [] { return bulkIpAssignDialog("ETRO", "127.0.29.16", "00:1C:A8:91:00:16", "80", "10.81.50.16"); },
        "applyChanges_Multi", 3, 3, notBusy<MultiIpSetting>);
    row.settleMs = 500;
    return row;
}

// Bulk addresses to a TONMIND camera: its set-network request; the run ends
// when the status check finds no row in progress.
Row bulkIpAssign()
{
    auto camera = std::make_shared<HttpDevice>(QHostAddress("127.0.29.6"));
    camera->answer = [](const loopback::Request &) { return loopback::Response::ok(TonmindOk); };
    return cameraRow(
        camera,
        [camera] {
            return bulkIpAssignDialog("TONMIND", "127.0.29.6", "00:1C:A8:72:00:01", camera->server.port(), "10.81.50.10");
        },
        "applyChanges_Multi", 1, 1, notBusy<MultiIpSetting>);
}

// Bulk passwords for two RN cameras: each request is in flight during the
// pause that follows it, or, answered late, after the walk has sent the
// last one.
Row bulkPasswordRow(int lateMs, bool afterHttpTimeOut = false)
{
    auto first = std::make_shared<HttpDevice>(QHostAddress("127.0.29.7"));
    auto second = std::make_shared<HttpDevice>(QHostAddress("127.0.29.8"));
    first->lateMs = lateMs;
    second->lateMs = lateMs;
    Row row;
    row.make = [first, second] {
        auto *dialog = new BulkDialog<MultiPasswordSetting>(
            { bulkDevice("RN", "127.0.29.7", "00:11:22:00:00:71", first->server.port()),
              bulkDevice("RN", "127.0.29.8", "00:11:22:00:00:72", second->server.port()) });
        field<QLineEdit>(dialog, "uLogin")->setText("admin");
        field<QLineEdit>(dialog, "uPassword")->setText("Old~pass!9");
        field<QLineEdit>(dialog, "uNewPassword")->setText("New$Pass_1.");
        field<QLineEdit>(dialog, "uConfirmPassword")->setText("New$Pass_1.");
        field<QTextEdit>(dialog, "uHintEdit")->setPlainText("hint");
        dialog->show();
        return dialog;
    };
    if (afterHttpTimeOut)
        row.make = onShortHttpTimeOut(row.make);
    row.control = "uBtnChange";
    row.reach = [first, second](const AtPause &atPause) {
        first->atPause = atPause;
        second->atPause = atPause;
    };
    row.pauses = 2;
    row.sent = [first, second] { return first->requests() + second->requests(); };
    row.once = 2;
    row.ended = notBusy<MultiPasswordSetting>;
    if (lateMs > 0) {
        row.unanswered = [first, second] { return first->server.unanswered() + second->server.unanswered(); };
        row.givenUp = [first, second] { return first->server.givenUp() + second->server.givenUp(); };
    }
    return row;
}

Row bulkPassword()
{
    return bulkPasswordRow(0);
}

// Longer than the walk's 150 ms pause after each camera.
Row bulkPasswordLate()
{
    return bulkPasswordRow(600);
}

Row bulkPasswordAfterHttpTimeOut()
{
    return bulkPasswordRow(ChangeAnsweredLateMs, true);
}

// An RN camera without an account check for the codec dialog: views answer
// H.264, applies are taken.
std::shared_ptr<HttpDevice> codecCamera()
{
    auto camera = std::make_shared<HttpDevice>(QHostAddress("127.0.29.9"));
    camera->answer = [](const loopback::Request &request) {
        const auto query = request.query();
        if (query.value("action") == QLatin1String("apply"))
            return loopback::Response::ok("OK\r\nresult : 1\r\n");
        return loopback::Response::ok("profile_no=" + query.value("profile_no").toUtf8()
                                      + "\r\ncodec=1\r\nresolution=1920x1080\r\n");
    };
    return camera;
}

// The codec dialog without its first read (no account when it opens).
// Answered late, the camera answers after the walk's pause that follows its
// last request.
Row codecRow(const char *control, int pauses, int once, int lateMs = 0, bool afterHttpTimeOut = false)
{
    auto camera = codecCamera();
    camera->lateMs = lateMs;
    if (afterHttpTimeOut)
        camera->pauseAt = isApply;
    std::function<QDialog *()> make = [camera] {
        commonUsername.clear();
        auto *dialog = new BulkDialog<CodecSetting>(
            { bulkDevice("RN", "127.0.29.9", "00:11:22:00:00:91", camera->server.port()) });
        commonUsername = QStringLiteral("admin");
        dialog->setPacingMs(20);
        field<QLineEdit>(dialog, "leUsername")->setText("admin");
        dialog->show();
        return dialog;
    };
    if (afterHttpTimeOut)
        make = onShortHttpTimeOut(make);
    return cameraRow(camera, make, control, pauses, once, notBusy<CodecSetting>);
}

// Both streams read.
Row codecRefresh()
{
    return codecRow("pbRefresh", 2, 2);
}

// The apply, then the applied stream read again.
Row codecApply()
{
    return codecRow("pbApply", 2, 2);
}

Row codecRefreshLate()
{
    return codecRow("pbRefresh", 2, 2, 300);
}

Row codecApplyLate()
{
    return codecRow("pbApply", 2, 2, 300);
}

// The apply is the run's one pause; the read of the applied stream after it
// is answered at once.
Row codecApplyAfterHttpTimeOut()
{
    return codecRow("pbApply", 1, 2, ChangeAnsweredLateMs, true);
}

// The date and time dialog over one camera, on its time zone tab.
QDialog *timeZoneDialog(const char *family, const char *ip, const char *mac, const QString &port)
{
    auto *dialog = new BulkDialog<TimeSetting>({ bulkDevice(family, ip, mac, port) });
    dialog->setPacingMs(20);
    field<QTabWidget>(dialog, "twTime")->setCurrentIndex(0);
    dialog->show();
    return dialog;
}

// A TRUEN camera behind Digest for the date and time dialog, on its time
// zone tab: a read is one parameter read, an apply one write and then the
// read of the refresh that ends it.
Row timeRow(const char *control, int pauses, int once)
{
    auto camera = digestCamera("127.0.29.10", "SYS_TIMEZONE=58\n");
    return cameraRow(
        camera, [camera] { return timeZoneDialog("TRUEN", "127.0.29.10", "00:1C:A8:73:00:01", camera->server.port()); },
        control, pauses, once, notBusy<TimeSetting>);
}

Row timeRefresh()
{
    return timeRow("pbTimeZoneRefresh", 2, 2);
}

Row timeApply()
{
    return timeRow("pbTimeZoneApply", 4, 4);
}

// An RN camera without an account check for the date and time dialog, on
// its time zone tab, answering late: after the walk's pause that follows
// its request. A read is one view; an apply one write and the re-read.
Row timeRnRow(const char *control, int pauses, int once, bool afterHttpTimeOut = false)
{
    auto camera = std::make_shared<HttpDevice>(QHostAddress("127.0.29.15"));
    camera->lateMs = afterHttpTimeOut ? ChangeAnsweredLateMs : 300;
    if (afterHttpTimeOut)
        camera->pauseAt = isApply;
    camera->answer = [](const loopback::Request &request) {
        if (request.query().value("action") == QLatin1String("apply"))
            return loopback::Response::ok("OK\r\n");
        return loopback::Response::ok("timezone=12;\r\ndst_enable=1;\r\n");
    };
    std::function<QDialog *()> make = [camera] {
        return timeZoneDialog("RN", "127.0.29.15", "00:11:22:00:00:95", camera->server.port());
    };
    if (afterHttpTimeOut)
        make = onShortHttpTimeOut(make);
    return cameraRow(camera, make, control, pauses, once, notBusy<TimeSetting>);
}

Row timeRnRefreshLate()
{
    return timeRnRow("pbTimeZoneRefresh", 1, 1);
}

Row timeRnApplyLate()
{
    return timeRnRow("pbTimeZoneApply", 2, 2);
}

// The apply is the run's one pause; the re-read after it is answered at
// once.
Row timeRnApplyAfterHttpTimeOut()
{
    return timeRnRow("pbTimeZoneApply", 1, 2, true);
}

// ---- the rows: firmware upgrade ----------------------------------------------------------------

// The firmware dialog's run walks its rows one after another and holds its
// controls off until every row it started has ended. (A TVT run also pauses
// as it gives its upgrades back at its end; tst_fw_cameras clicks and
// closes in those pauses, with the TVT SDK's stand-in.)

// The firmware dialog over device rows of its own, which it keeps a pointer
// to (made before the dialog, gone after it), with the account filled in
// and the file chosen through "Browse".
struct FirmwareRows
{
    QHash<QString, camInfo> table;
};

class FirmwareDialog : private FirmwareRows, public FwUpgradeDialog
{
public:
    FirmwareDialog(const QList<camInfo> &devices, const QString &file)
    {
        QStringList macs;
        for (const camInfo &info : devices) {
            table.insert(info.mac, info);
            macs << info.mac;
        }
        updateTable(&table, macs);
        u_username->setText("admin");
        u_password->setText("1234");
        fileChooser = [file](QWidget *, const QString &, const QString &, const QString &) { return file; };
        show();
        upushBtnFileSelect->click();
    }
};

QString firmwareFile(const QString &name, const QByteArray &content)
{
    static QTemporaryDir folder;
    const QString path = folder.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

camInfo firmwareCamera(const char *family, const char *name, const QString &mac, const QString &ip, const QString &port)
{
    camInfo c;
    c.type = family;
    c.name = name;
    c.model = QString::fromLatin1(family) + "-MODEL";
    c.mac = mac;
    c.ip = ip;
    c.netmask = "255.255.0.0";
    c.gateway = "10.81.0.254";
    c.dhcp = "false";
    c.webPort = port;
    c.httpPort = port;
    c.version = "old";
    return c;
}

// The dialog's run ends once every row it started has ended (the controls
// come back on; a new press is a new run).
bool firmwareRunEnded(QDialog *dialog)
{
    return !dialog->isVisible() || !static_cast<FwUpgradeDialog *>(dialog)->isRunning();
}

// Two OMV cameras. B waits for A's page; A's upload then goes, and is in
// flight during the spacing before B; B goes undisturbed. Both uploads are
// refused, which ends each row without a reboot request.
Row firmwareOmv()
{
    const auto answer = [](const loopback::Request &request) {
        if (request.path() == "/priv/cam.html")
            return loopback::Response::ok("<html/>");
        loopback::Response refused = loopback::Response::ok("oops");
        refused.status = 500;
        refused.reason = "Internal Server Error";
        return refused;
    };
    auto first = std::make_shared<HttpDevice>(QHostAddress("127.0.29.11"));
    auto second = std::make_shared<HttpDevice>(QHostAddress("127.0.29.12"));
    first->answer = answer;
    second->answer = answer;
    Row row;
    row.make = [first, second] {
        return new FirmwareDialog(
            { firmwareCamera("OMV", "A", "00:1C:A8:61:00:11", "127.0.29.11", first->server.port()),
              firmwareCamera("OMV", "B", "00:1C:A8:61:00:12", "127.0.29.12", second->server.port()) },
            firmwareFile("omv_V2.6.0901.qz", "OMV-FIRMWARE-IMAGE"));
    };
    row.control = "upushBtnFwUpdate";
    row.reach = [first](const AtPause &atPause) { first->atPause = atPause; };
    row.pauses = 2;
    row.sent = [first, second] { return first->requests() + second->requests(); };
    row.once = 4;
    row.ended = firmwareRunEnded;
    row.settleMs = 2 * FwUpgradeDialog::rowSpacingMs;
    return row;
}

// Two TRUEN cameras, one at a time: B waits until A is done. A's parameter
// write (challenged, then sent with the Digest answer) and its upload are in
// flight in turn, then A rests as it reboots, then comes the spacing before
// B; B goes undisturbed.
Row firmwareTruen()
{
    auto door = std::make_shared<loopback::DigestDoor>();
    door->user = "admin";
    door->password = "1234";
    const auto answer = [door](const loopback::Request &request) {
        if (request.path() == "/httpapi/WriteParam")
            return door->handle(request, "OK\r\n");
        return loopback::Response::ok("<html/>");
    };
    auto first = std::make_shared<HttpDevice>(QHostAddress("127.0.29.13"));
    auto second = std::make_shared<HttpDevice>(QHostAddress("127.0.29.14"));
    first->answer = answer;
    second->answer = answer;
    auto made = std::make_shared<QPointer<FwUpgradeDialog>>();
    const QString firstMac = "00:1C:A8:50:00:13";
    Row row;
    row.make = [first, second, made, firstMac] {
        auto *dialog = new FirmwareDialog(
            { firmwareCamera("TRUEN", "A", firstMac, "127.0.29.13", first->server.port()),
              firmwareCamera("TRUEN", "B", "00:1C:A8:50:00:14", "127.0.29.14", second->server.port()) },
            firmwareFile("cam_2.4.1.tus", "TRUEN-IMAGE"));
        dialog->setTruenRebootPauseMs(200);
        *made = dialog;
        return dialog;
    };
    row.control = "upushBtnFwUpdate";
    row.reach = [first, made, firstMac](const AtPause &atPause) {
        first->atPause = atPause;
        FwUpgradeDialog *dialog = *made;
        auto *truen = dialog->findChild<FwTruenUploadClient *>();
        // The reboot pause starts as the row is told it reboots.
        QObject::connect(truen, &FwTruenUploadClient::stateChanged, dialog,
                         [dialog, atPause, firstMac](const QString &mac, int state) {
                             if (mac == firstMac && state == FwUpdateState::Rebooting)
                                 QTimer::singleShot(0, dialog, atPause);
                         });
        // Queued after the dialog's own, which starts the spacing.
        QObject::connect(
            truen, &FwTruenUploadClient::finished, dialog,
            [atPause, firstMac](const QString &mac) {
                if (mac == firstMac)
                    atPause();
            },
            Qt::QueuedConnection);
    };
    row.pauses = 5;
    row.sent = [first, second] { return first->requests() + second->requests(); };
    row.once = 6;
    row.ended = firmwareRunEnded;
    row.settleMs = 2 * FwUpgradeDialog::rowSpacingMs;
    return row;
}

// Holds a camera's answer until the dialog has started every row, as a
// camera that flashes its image before it answers does: the run then waits
// for answers only, its rows all started.
AtPause afterAllRowsStarted(const std::shared_ptr<QPointer<FwUpgradeDialog>> &made, const AtPause &atPause)
{
    return [made, atPause] {
        for (int waited = 0; *made && (*made)->isStartingRun() && waited < 15000; waited += 10)
            QTest::qWait(10);
        atPause();
    };
}

// Two QZ cameras that take their kernel image and answer it only once both
// rows have started; each answer is followed by that camera's reboot
// request. The run waits in turn for A's and for B's answer.
Row firmwareQz()
{
    const auto answer = [](const loopback::Request &request) {
        return loopback::Response::ok(request.path() == "/cgi-bin/system.cgi" ? "OK" : "Upgrade complete");
    };
    const auto upload = [](const loopback::Request &request) { return request.path() == "/cgi-bin/kernelupgrade.cgi"; };
    auto first = std::make_shared<HttpDevice>(QHostAddress("127.0.29.15"));
    auto second = std::make_shared<HttpDevice>(QHostAddress("127.0.29.16"));
    for (const auto &device : { first, second }) {
        device->answer = answer;
        device->pauseAt = upload;
    }
    auto made = std::make_shared<QPointer<FwUpgradeDialog>>();
    Row row;
    row.make = [first, second, made] {
        auto *dialog = new FirmwareDialog(
            { firmwareCamera("QZ", "A", "00:1C:A8:30:00:15", "127.0.29.15", first->server.port()),
              firmwareCamera("QZ", "B", "00:1C:A8:30:00:16", "127.0.29.16", second->server.port()) },
            firmwareFile("KERNEL_V1.2.rom", "QZ-KERNEL-IMAGE"));
        *made = dialog;
        return dialog;
    };
    row.control = "upushBtnFwUpdate";
    row.reach = [first, second, made](const AtPause &atPause) {
        first->atPause = afterAllRowsStarted(made, atPause);
        second->atPause = afterAllRowsStarted(made, atPause);
    };
    row.pauses = 2;
    row.sent = [first, second] { return first->requests() + second->requests(); };
    // Each camera: its upload and its reboot request.
    row.once = 4;
    row.ended = [first, second](QDialog *dialog) {
        return firmwareRunEnded(dialog) && (!dialog->isVisible() || first->requests() + second->requests() >= 4);
    };
    row.settleMs = 2 * FwUpgradeDialog::rowSpacingMs;
    return row;
}

// ---- the table ---------------------------------------------------------------------------------

QList<QPair<const char *, RowMaker>> rowMakers()
{
    return {
        { "OMV Apply", omvApply },
        { "ETRO Apply", etroApply },
        { "ETRO Reboot", etroReboot },
        { "ETRO Reboot answered after the HTTP time-out", etroRebootAfterHttpTimeOut },
        { "HITRON Apply static", hitronStatic },
        { "HITRON Apply DHCP", hitronDhcp },
        { "HITRON Apply DHCP answered after the HTTP time-out", hitronDhcpAfterHttpTimeOut },
        { "HITRON Reboot", hitronReboot },
        { "HITRON factory default", hitronDefault },
        { "TVT Apply", tvtApply },
        { "TVT reset", tvtReset },
        { "TRUEN Apply", truenSettings },
        { "TRUEN Reboot", truenReboot },
        { "TRUEN reset", truenReset },
        { "TRUEN reset answered after the HTTP time-out", truenResetAfterHttpTimeOut },
        { "TONMIND Apply", tonmindApply },
        { "TONMIND Reboot", tonmindReboot },
        { "TONMIND restore", tonmindRestore },
        { "TONMIND restore answered after the HTTP time-out", tonmindRestoreAfterHttpTimeOut },
        { "Cellinx Apply", cellinxApply },
        { "RN Apply", rnApply },
        { "RN Reboot", rnReboot },
        { "QZ Apply", qzApply },
        { "GLINT Apply", glintApply },
        { "MOLT Apply", moltApply },
        { "iSCSI Apply", iscsiApply },
        { "iSCSI reserve space", iscsiReserveSpace },
        { "iSCSI reserve space answered after the HTTP time-out", iscsiReserveSpaceAfterHttpTimeOut },
        { "bulk IP factory reset", bulkIpReset },
        { "bulk IP assign", bulkIpAssign },
        { "bulk IP RN reset", bulkIpRnReset },
        { "bulk IP ETRO assign", bulkIpEtroAssign },
        { "bulk password", bulkPassword },
        { "bulk password answered late", bulkPasswordLate },
        { "bulk password answered after the HTTP time-out", bulkPasswordAfterHttpTimeOut },
        { "codec Refresh", codecRefresh },
        { "codec Apply", codecApply },
        { "codec Refresh answered late", codecRefreshLate },
        { "codec Apply answered late", codecApplyLate },
        { "codec Apply answered after the HTTP time-out", codecApplyAfterHttpTimeOut },
        { "date and time Refresh", timeRefresh },
        { "date and time Apply", timeApply },
        { "date and time RN Refresh answered late", timeRnRefreshLate },
        { "date and time RN Apply answered late", timeRnApplyLate },
        { "date and time RN Apply answered after the HTTP time-out", timeRnApplyAfterHttpTimeOut },
        { "firmware OMV", firmwareOmv },
        { "firmware TRUEN", firmwareTruen },
        { "firmware QZ", firmwareQz },
    };
}

RowMaker rowMaker(const QString &name)
{
    for (const auto &entry : rowMakers()) {
        if (name == QLatin1String(entry.first))
            return entry.second;
    }
    return nullptr;
}

QStringList shownBoxes(const MessageBoxWatcher &watcher, int from = 0)
{
    QStringList out;
    for (int i = from; i < watcher.seen().size(); ++i)
        out << watcher.seen().at(i).title + " | " + watcher.seen().at(i).text;
    return out;
}

} // namespace

class TestOneRunAtATime : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_settings;
    SetupDialogBench m_bench;
    // The bulk address dialog's neighbour list, without the system's.
    QuietNeighbours m_platform;
    std::unique_ptr<EncpClientLibrary> m_encp;

    // Clicks the row's control on a fresh dialog and, at the pause-th pause
    // (counted from 0), does what act says. Returns the dialog, the run over.
    struct Run
    {
        std::unique_ptr<QDialog> dialog;
        std::unique_ptr<MessageBoxWatcher> boxes;
        int pausesSeen = 0;
        bool acted = false;
        bool enabledAtPause = false;
        int sentAtPause = -1;
        int boxesAtPause = -1;
        int unansweredAtClose = 0;
    };

    void runWith(const Row &row, int pause, const std::function<void(Run &)> &act, Run &run)
    {
        run.boxes = std::make_unique<MessageBoxWatcher>();
        // The reboot question of the OMV dialog is answered Yes.
        run.boxes->setInspector([](QMessageBox *box) {
            if (box->icon() == QMessageBox::Question)
                box->removeButton(box->button(QMessageBox::No));
        });
        run.dialog.reset(row.make());
        QVERIFY(QTest::qWaitForWindowExposed(run.dialog.get()));
        Run *state = &run;
        row.reach([state, pause, act] {
            if (state->pausesSeen++ != pause)
                return;
            state->acted = true;
            act(*state);
        });
        QTest::mouseClick(field<QAbstractButton>(run.dialog.get(), qPrintable(row.control)), Qt::LeftButton);
        if (row.ended)
            QTRY_VERIFY_WITH_TIMEOUT(row.ended(run.dialog.get()), 15000);
    }

private slots:
    void initTestCase()
    {
        m_bench.start(QStringLiteral("tst_one_run_at_a_time"), m_settings.path());
        wireLog() = m_bench.wire;
        tvtWireLog() = RecordingTvtWire::install();
        PlatformServices::setInstance(&m_platform);

        const QString site = m_settings.filePath(QStringLiteral("encp-site.json"));
        QFile file(site);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QJsonObject encoder{ { "mac", "00:0A:61:12:34:56" }, { "ip", "192.168.10.60" },
                                   { "netmask", "255.255.255.0" }, { "gateway", "192.168.10.1" },
                                   { "mode", "static" }, { "deviceByte", 3 },
                                   { "account", QJsonObject{ { "user", "admin" }, { "password", "1234" } } } };
        file.write(QJsonDocument(QJsonObject{ { "devices", QJsonArray{ encoder } } }).toJson());
        file.close();
        qputenv("VEXTRA_STANDIN_ENCP_SITE", site.toLocal8Bit());
        encpLog() = m_settings.filePath(QStringLiteral("encp-log.jsonl"));
        qputenv("VEXTRA_STANDIN_ENCP_LOG", encpLog().toLocal8Bit());
        EncpClientLibrary::setLibraryFileForTesting(QStringLiteral(VEXTRA_STANDIN_ENCP_FILE));
        m_encp = std::make_unique<EncpClientLibrary>();
        QVERIFY(m_encp->isAvailable());
        encpLibrary() = m_encp.get();
    }

    void cleanupTestCase()
    {
        encpLibrary() = nullptr;
        m_encp.reset();
        EncpClientLibrary::setLibraryFileForTesting(QString());
        PlatformServices::setInstance(nullptr);
        RecordingTvtWire::uninstall();
        m_bench.stop();
    }

    void init()
    {
        m_bench.reset();
        wireLog()->machineAddresses = { QHostAddress("127.0.0.1"), QHostAddress("10.81.0.5"),
                                        QHostAddress("192.168.7.2") };
        tvtWireLog()->clear();
    }

    // A cursor left set by a failing row must not fail the rows after it,
    // nor a short HTTP time-out.
    void cleanup()
    {
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        QSettings().remove(QStringLiteral("http/timeoutMs"));
    }

    void secondClickStartsNothing_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<int>("pause");
        for (const auto &entry : rowMakers()) {
            const Row row = entry.second();
            for (int pause = 0; pause < row.pauses; ++pause)
                QTest::addRow("%s, pause %d", entry.first, pause + 1) << QString::fromLatin1(entry.first) << pause;
        }
    }
    void secondClickStartsNothing()
    {
        QFETCH(QString, row);
        QFETCH(int, pause);
        const Row table = rowMaker(row)();
        Run run;
        runWith(table, pause,
                [&table](Run &state) {
                    QAbstractButton *control = field<QAbstractButton>(state.dialog.get(), qPrintable(table.control));
                    state.enabledAtPause = control->isEnabled();
                    QTest::mouseClick(control, Qt::LeftButton);
                },
                run);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(run.acted);
        QVERIFY2(!run.enabledAtPause, "the control that started the run is enabled during its pause");
        QCOMPARE(table.sent(), table.once);
        QCOMPARE(shownBoxes(*run.boxes), table.boxes);
        QVERIFY2(!QApplication::overrideCursor(), "the busy cursor is still set after the run");
    }

    void closingEndsTheRun_data() { secondClickStartsNothing_data(); }
    void closingEndsTheRun()
    {
        QFETCH(QString, row);
        QFETCH(int, pause);
        const Row table = rowMaker(row)();
        Run run;
        runWith(table, pause,
                [&table](Run &state) {
                    state.sentAtPause = table.sent();
                    state.boxesAtPause = state.boxes->count();
                    state.unansweredAtClose = table.unanswered ? table.unanswered() : 0;
                    state.dialog->close();
                },
                run);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(run.acted);
        QVERIFY(!run.dialog->isVisible());
        // The close gave up every request the run still waited for, however
        // long its bound: a device that would have answered it later finds
        // its connection closed.
        if (table.givenUp) {
            QVERIFY(run.unansweredAtClose > 0);
            QTRY_COMPARE(table.givenUp(), run.unansweredAtClose);
        }
        if (table.settleMs > 0)
            QTest::qWait(table.settleMs);
        QCOMPARE(table.sent(), run.sentAtPause);
        QCOMPARE(shownBoxes(*run.boxes, run.boxesAtPause), QStringList());
        QVERIFY2(!QApplication::overrideCursor(), "the busy cursor is still set after the close");

        // What the close ended was the run only: a request that is not the
        // run's (the scan a closed bulk dialog asks for) still goes out.
        loopback::Server elsewhere([](const loopback::Request &) { return loopback::Response::ok("page"); });
        QVERIFY(elsewhere.listen());
        HttpExchange http;
        QCOMPARE(http.get(QUrl(elsewhere.baseUrl() + "/")).body, QByteArray("page"));
    }
};

QTEST_MAIN(TestOneRunAtATime)
#include "tst_one_run_at_a_time.moc"
