#pragma once

// What the tests of the bulk dialogs (codec, date and time, passwords,
// addresses) set up again and again: the device rows a dialog is opened
// with, the dialog over its own copy of them, its table read back by
// address, the page with rows checked before a launcher's button is pressed,
// and cameras played by web servers on loopback addresses behind Digest.

#include "DialogCloser.h"
#include "LoopbackHttpServer.h"

#include "base/camInfo.h"
#include "devicelist/DeviceRows.h"
#include "devicelist/DeviceTableRoles.h"
#include "devicelist/UDiscoverForm.h"
#include "platform/NeighbourTable.h"
#include "platform/PlatformServices.h"

#include <QAbstractButton>
#include <QDialog>
#include <QHostAddress>
#include <QList>
#include <QStandardItemModel>
#include <QString>
#include <QStringList>
#include <QTableView>

#include <functional>

// A device as the page lists it: family, address and MAC, named after its
// family; a TVT device also by its model and SDK kind.
inline camInfo record(const QString &type, const QString &ip, const QString &mac, const QString &model = QString(),
                      int tvtKind = 0)
{
    camInfo info;
    info.type = type;
    info.name = type + QStringLiteral(" camera");
    info.ip = ip;
    info.mac = mac;
    info.model = model;
    info.tvtKind = tvtKind;
    return info;
}

// The device table a bulk dialog keeps a pointer to: made before the dialog
// and gone after it.
struct BulkDialogRows
{
    DeviceTable table;
    QStringList macs;
};

// A bulk dialog over its own rows. open() hands it the devices as the page
// does: by MAC, in the order given.
template<typename Dialog>
class BulkDialog : private BulkDialogRows, public Dialog
{
public:
    BulkDialog() = default;
    explicit BulkDialog(const QList<camInfo> &devices) { open(devices); }

    bool open(const QList<camInfo> &devices)
    {
        table.clear();
        macs.clear();
        for (const camInfo &info : devices) {
            table.insert(info.mac, info);
            macs << info.mac;
        }
        return this->updateTable(&table, macs);
    }

    DeviceTable &devices() { return table; }
};

// The rows of a bulk dialog's table.
inline QStandardItemModel *modelOf(QDialog &dialog)
{
    return qobject_cast<QStandardItemModel *>(dialog.findChild<QTableView *>(QStringLiteral("uTableView"))->model());
}

// The text in one column of the row of an address; the bulk dialogs show
// the address in their third column.
inline QString cell(QStandardItemModel *model, const QString &ip, int column)
{
    constexpr int ipColumn = 2;
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->item(row, ipColumn)->text() == ip)
            return model->item(row, column)->text();
    }
    return QStringLiteral("<no row>");
}

// The page listing these devices with the rows of `checked` ticked, as the
// user leaves it before pressing one of its buttons. The page keeps a
// pointer to the table, which outlives it.
struct ListedPage
{
    DeviceTable table;
    UDiscoverForm page;

    ListedPage(const QList<camInfo> &devices, const QStringList &checked)
    {
        for (const camInfo &info : devices)
            table.insert(info.mac, info);
        page.updateTable(&table);
        for (int row = 0; row < page.tableModel->rowCount(); ++row) {
            QStandardItem *box = page.tableModel->item(row, DeviceRows::ColCheck);
            if (checked.contains(box->data(RoleMac).toString()))
                box->setCheckState(Qt::Checked);
        }
    }
};

// What pressing a launcher's button opened: the dialog's title and its
// number of rows (-1 when no dialog opened). The dialog is closed once it
// has been looked at; message boxes are left to the test's own watcher.
struct OpenedDialog
{
    QString title;
    int rows = -1;
};

inline OpenedDialog pressForDialog(QAbstractButton *button)
{
    DialogCloser closer;
    OpenedDialog opened;
    closer.onDialog = [&opened](QDialog *dialog) {
        opened.title = dialog->windowTitle();
        opened.rows = modelOf(*dialog)->rowCount();
    };
    button->click();
    return opened;
}

// The neighbour list the bulk address dialog reads when it opens: read, and
// empty, so that nothing touches the machine's own.
class QuietNeighbours : public PlatformServices
{
public:
    void clearArpCache(const QString &, int) override {}
    NeighbourTable::Listing listNeighbours(const QString &, const QString &, int) override
    {
        NeighbourTable::Listing listing;
        listing.read = true;
        return listing;
    }
};

// A camera's web interface on a loopback address, behind Digest with the
// account admin / pw: a request without the right answer gets the
// challenge, an admitted one what `answer` gives. Silent, the camera holds
// every request unanswered; without challenges, it lets every request in.
struct LoopbackCamera
{
    using Answer = std::function<loopback::Response(const loopback::Request &)>;

    LoopbackCamera(const QString &address, Answer answer)
        : ip(address)
        , m_answer(std::move(answer))
    {
        door.user = "admin";
        door.password = "pw";
        server.listen(QHostAddress(ip), 0);
    }
    LoopbackCamera(const LoopbackCamera &) = delete;
    LoopbackCamera &operator=(const LoopbackCamera &) = delete;

    // Its row in a dialog: an RN camera's CGI is on its web port, a TRUEN
    // camera's parameter interface on its HTTP port.
    camInfo rnRow(const QString &mac) const
    {
        camInfo info = record(QStringLiteral("RN"), ip, mac);
        info.webPort = server.port();
        return info;
    }
    camInfo truenRow(const QString &mac) const
    {
        camInfo info = record(QStringLiteral("TRUEN"), ip, mac);
        info.httpPort = server.port();
        return info;
    }

    // Whether it has its address: a test that could not have it fails at
    // once rather than waiting for requests that never come.
    bool listening() const { return server.isListening(); }

    // Every request as "METHOD /path", in order.
    QStringList paths() const { return server.paths(); }

    // The targets of every request, and of those that carried an
    // Authorization, in order.
    QList<QByteArray> targets() const
    {
        QList<QByteArray> list;
        for (const auto &request : server.requests())
            list << request.target;
        return list;
    }
    QList<QByteArray> admitted() const
    {
        QList<QByteArray> list;
        for (const auto &request : server.requests()) {
            if (request.hasHeader("Authorization"))
                list << request.target;
        }
        return list;
    }

    QString ip;
    loopback::DigestDoor door;
    bool silent = false;
    bool challenges = true;
    loopback::Server server{ [this](const loopback::Request &request) {
        if (silent)
            return loopback::Response::hang();
        if (challenges && (!request.hasHeader("Authorization") || !door.accepts(request)))
            return door.challenge();
        return m_answer(request);
    } };

private:
    Answer m_answer;
};
