#pragma once

#include "platform/vendor/EncpClientApi.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

class QLibrary;

// The encoder-client library, opened at run time.
//
// When the library is missing (it does not exist for every platform), the
// object still works: isAvailable() is false, version() is empty and every
// session call answers EncpClientSession::NotAvailable, which callers treat
// as "found nothing" or as a failed request. No function pointer is ever
// called unless it was resolved.
class EncpClientLibrary
{
public:
    // File name without prefix and suffix ("libencpclient.so" on Linux).
    static const QString fileBaseName;

    // Looks for the library at once (see VendorLibraryLocator for the order).
    EncpClientLibrary();
    ~EncpClientLibrary();
    EncpClientLibrary(const EncpClientLibrary &) = delete;
    EncpClientLibrary &operator=(const EncpClientLibrary &) = delete;

    // The instance the whole process shares, opened on first use.
    static EncpClientLibrary &shared();

    // Tests: open exactly this file instead of searching; an empty path
    // restores the search. Applies to instances constructed afterwards.
    static void setLibraryFileForTesting(const QString &filePath);

    bool isAvailable() const { return m_init && m_getVersion; }

    // Where the library was loaded from, or why it is not available.
    QString statusText() const { return m_status; }

    // Short reason for the version line: "library not found" or
    // "library incomplete"; empty when available.
    QString unavailableReason() const;

    // The four version numbers, most significant first.
    std::optional<std::array<int, 4>> version() const;

private:
    friend class EncpClientSession;

    std::unique_ptr<QLibrary> m_library;
    ENCPCLIENT_Init_Fn m_init = nullptr;
    ENCPCLIENT_GetVersion_Fn m_getVersion = nullptr;
    QString m_status;
    bool m_fileFound = false;
};

// "Cellinx SDK Version: a.b.c.d", or the same label followed by a
// "not available" note when the library is missing.
QString encpClientVersionLine(const EncpClientLibrary &library);
QString encpClientVersionLine();

// One use of a client context: ENCPCLIENT_Init when constructed, then the
// work, then close exactly once (explicitly or by the destructor). The
// context lives on the heap at a fixed address, because the library may keep
// a pointer to it between calls.
class EncpClientSession
{
public:
    // Result of every call when the library or the function is missing, or
    // the session is already closed. Negative, so "> 0" tests find nothing,
    // and non-zero, so a network request counts as failed.
    static constexpr int NotAvailable = -1;

    explicit EncpClientSession(const EncpClientLibrary &library);
    ~EncpClientSession();
    EncpClientSession(const EncpClientSession &) = delete;
    EncpClientSession &operator=(const EncpClientSession &) = delete;

    // True between an ENCPCLIENT_Init that filled every table entry the
    // session calls (close, search, count, setNetwork) and close(). The
    // result of ENCPCLIENT_Init is not looked at. A context whose table lacks
    // one of them is never called at all, not even closed.
    bool isOpen() const { return m_open; }

    // Count of answering devices; > 0 means the search found something.
    int search(int scope = 1, int option = 0);
    // > 0 when the context's search result holds a device.
    int count();
    // 0 on success, anything else is failure.
    int setNetwork(const EncpNetworkRequest &request);
    // Ends the use of the context; later calls do nothing.
    void close();

    // The one device the last search reported (all zero before a search).
    const EncpSearchResult &searchResult() const { return m_client->result; }

private:
    std::unique_ptr<encpClient> m_client;
    bool m_open = false;
};

// ---- building the network request ------------------------------------

// Writes a dotted IPv4 text (DottedIPv4) into an address field in network
// order; as with inet_addr, a text that is not an address gives all ones.
void encpSetAddress(uint8_t (&field)[4], const QString &dottedText);

// The request with the fields every sender fills: MAC, device byte, mode,
// device account (UTF-8, cut to 8 and 22 bytes), address, netmask and
// gateway. Every other byte is zero; the network-setup dialog adds the DNS,
// PPPoE, MTU and DNS-mode fields itself.
EncpNetworkRequest encpNetworkRequest(const std::array<uint8_t, 6> &mac, uint8_t deviceByte, uint32_t mode,
                                      const QString &user, const QString &password, const QString &ip,
                                      const QString &netmask, const QString &gateway);
