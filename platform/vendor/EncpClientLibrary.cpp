#include "platform/vendor/EncpClientLibrary.h"

#include "base/DottedIPv4.h"
#include "platform/vendor/VendorLibraryLocator.h"
#include "platform/vendor/VendorText.h"

#include <QDebug>
#include <QLibrary>
#include <QStringList>

#include <cstring>

namespace {

QString &libraryFileForTesting()
{
    static QString path;
    return path;
}

// The entries of the table the session calls. The three the program never
// calls are left out: a library may well leave those empty.
QStringList encpMissingTableEntries(const encpClient &client)
{
    QStringList missing;
    if (!client.close)
        missing << QStringLiteral("close");
    if (!client.search)
        missing << QStringLiteral("search");
    if (!client.count)
        missing << QStringLiteral("count");
    if (!client.setNetwork)
        missing << QStringLiteral("setNetwork");
    return missing;
}

} // namespace

const QString EncpClientLibrary::fileBaseName = QStringLiteral("encpclient");

EncpClientLibrary::EncpClientLibrary()
{
    m_library = VendorLibraryLocator::open(fileBaseName, libraryFileForTesting(), &m_status);
    if (!m_library)
        return;
    m_fileFound = true;
    m_init = reinterpret_cast<ENCPCLIENT_Init_Fn>(m_library->resolve("ENCPCLIENT_Init"));
    m_getVersion = reinterpret_cast<ENCPCLIENT_GetVersion_Fn>(m_library->resolve("ENCPCLIENT_GetVersion"));
    if (!isAvailable()) {
        QStringList missing;
        if (!m_init)
            missing << QStringLiteral("ENCPCLIENT_Init");
        if (!m_getVersion)
            missing << QStringLiteral("ENCPCLIENT_GetVersion");
        m_status = QStringLiteral("%1 lacks %2").arg(m_library->fileName(), missing.join(QStringLiteral(", ")));
        m_init = nullptr;
        m_getVersion = nullptr;
        m_library->unload();
        m_library.reset();
    }
}

EncpClientLibrary::~EncpClientLibrary() = default;

EncpClientLibrary &EncpClientLibrary::shared()
{
    static EncpClientLibrary library;
    return library;
}

void EncpClientLibrary::setLibraryFileForTesting(const QString &filePath)
{
    libraryFileForTesting() = filePath;
}

QString EncpClientLibrary::unavailableReason() const
{
    if (isAvailable())
        return QString();
    return m_fileFound ? QStringLiteral("library incomplete") : QStringLiteral("library not found");
}

std::optional<std::array<int, 4>> EncpClientLibrary::version() const
{
    if (!m_getVersion)
        return std::nullopt;
    int numbers[4] = { 0, 0, 0, 0 };
    m_getVersion(numbers);
    return std::array<int, 4>{ numbers[0], numbers[1], numbers[2], numbers[3] };
}

QString encpClientVersionLine(const EncpClientLibrary &library)
{
    const QString label = QStringLiteral("Cellinx SDK Version: ");
    const auto numbers = library.version();
    if (!numbers)
        return label + QStringLiteral("not available (%1)").arg(library.unavailableReason());
    return label + QStringLiteral("%1.%2.%3.%4").arg((*numbers)[0]).arg((*numbers)[1]).arg((*numbers)[2]).arg((*numbers)[3]);
}

QString encpClientVersionLine()
{
    return encpClientVersionLine(EncpClientLibrary::shared());
}

// ---- session ------------------------------------------------------------

EncpClientSession::EncpClientSession(const EncpClientLibrary &library)
    : m_client(std::make_unique<encpClient>())
{
    std::memset(m_client.get(), 0, sizeof(encpClient));
    if (!library.m_init)
        return;
    // Nothing says what ENCPCLIENT_Init returns when it worked, so its result
    // decides nothing: a library that answers 1 for "ready" must still be
    // used. What the session relies on is the table the call fills.
    library.m_init(m_client.get());
    const QStringList missing = encpMissingTableEntries(*m_client);
    if (!missing.isEmpty()) {
        // A context without its full table is never used, not even closed:
        // whatever the library left there is not known to be callable.
        qDebug().noquote() << "Encoder-client library: the function table filled by ENCPCLIENT_Init lacks"
                           << missing.join(QStringLiteral(", ")) + QStringLiteral("; nothing of it is called");
        return;
    }
    m_open = true;
}

EncpClientSession::~EncpClientSession()
{
    close();
}

int EncpClientSession::search(int scope, int option)
{
    if (!m_open || !m_client->search)
        return NotAvailable;
    return m_client->search(m_client.get(), scope, option);
}

int EncpClientSession::count()
{
    if (!m_open || !m_client->count)
        return NotAvailable;
    return m_client->count(m_client.get());
}

int EncpClientSession::setNetwork(const EncpNetworkRequest &request)
{
    if (!m_open || !m_client->setNetwork)
        return NotAvailable;
    return m_client->setNetwork(m_client.get(), &request);
}

void EncpClientSession::close()
{
    if (!m_open)
        return;
    m_open = false;
    if (m_client->close)
        m_client->close(m_client.get());
}

// ---- request ------------------------------------------------------------

void encpSetAddress(uint8_t (&field)[4], const QString &dottedText)
{
    // All ones for a text that is not an address, as inet_addr gives; the
    // text itself is read by the program's one IPv4 rule, so "010.1.2.3" is
    // ten, not octal eight, and shortened forms such as "10.1" are refused.
    quint32 value = 0xFFFFFFFFu;
    DottedIPv4::toValue(dottedText, &value);
    field[0] = uint8_t(value >> 24);
    field[1] = uint8_t(value >> 16);
    field[2] = uint8_t(value >> 8);
    field[3] = uint8_t(value);
}

EncpNetworkRequest encpNetworkRequest(const std::array<uint8_t, 6> &mac, uint8_t deviceByte, uint32_t mode,
                                      const QString &user, const QString &password, const QString &ip,
                                      const QString &netmask, const QString &gateway)
{
    EncpNetworkRequest request;
    std::memset(&request, 0, sizeof(request));
    std::memcpy(request.mac, mac.data(), 6);
    request.deviceByte = deviceByte;
    request.addressingMode = mode;
    VendorText::setField(request.user, user.toUtf8());
    VendorText::setField(request.password, password.toUtf8());
    encpSetAddress(request.ipAddress, ip);
    encpSetAddress(request.netmask, netmask);
    encpSetAddress(request.gateway, gateway);
    return request;
}
