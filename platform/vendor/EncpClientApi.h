#pragma once

// C interface of the encoder-client library: the library that finds one
// encoder-protocol device and changes its network settings.
//
// The library exports two functions. Everything else goes through a table of
// functions that ENCPCLIENT_Init writes into a context owned by the caller.
// The application never links against the library; it is opened at run time
// (EncpClientLibrary). The stand-in library used by the tests and the lab
// lays the records out on its own, so a field placed wrongly here shows as a
// failing scan rather than being shared by both sides.
//
// Records that cross the boundary are byte layouts: integers are
// little-endian, addresses are four octets in network order, and a text is
// zero-filled inside its fixed field (a text that fills its field has no
// terminating zero, so readers must stop at the field's end).

#include <cstddef>
#include <cstdint>

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the encoder-client records carry little-endian integers as plain fields"
#endif

extern "C" {

#pragma pack(push, 1)

// Addressing modes, shared by the search result and the network request.
enum EncpAddressingMode : uint8_t {
    ENCP_MODE_DHCP = 0,
    ENCP_MODE_STATIC = 1,
    ENCP_MODE_PPPOE = 2,
};

// Flag bits of EncpSearchResult::flags.
enum : uint32_t {
    ENCP_FLAG_GUEST_ALLOWED = 0x80,
};

// The one device a search reports. Bytes named reserved are the library's own.
struct EncpSearchResult
{
    uint8_t reserved0[4];
    uint8_t mac[6];
    uint8_t reserved10[2];
    uint8_t ipAddress[4];        // network order
    uint8_t deviceByte;          // handed back in every network request
    uint8_t addressingMode;      // EncpAddressingMode
    char deviceName[194];
    uint32_t flags;              // ENCP_FLAG_*
    uint8_t reserved216[4];
    uint8_t netmask[4];
    uint8_t gateway[4];
    uint8_t dns[4];
    char pppoeUser[32];
    char pppoePassword[32];
    char pppoeService[64];
    uint32_t mtu;
    uint8_t dnsMode;             // non-zero: DNS servers set by hand
    uint8_t reserved365[3];
    uint8_t dns2[4];
    uint8_t reserved372[4];
    uint16_t httpPort;           // 0: the device did not report one
    uint8_t reserved378[6];
};

// Argument of encpClient::setNetwork. Senders start from an all-zero request.
struct EncpNetworkRequest
{
    uint8_t mac[6];
    uint8_t zero6[2];
    uint32_t deviceByte;         // EncpSearchResult::deviceByte widened
    uint32_t addressingMode;     // EncpAddressingMode
    char user[8];                // device account
    char password[22];
    uint8_t zero46[2];
    uint8_t ipAddress[4];        // network order
    uint8_t netmask[4];
    uint8_t gateway[4];
    uint8_t dns[4];
    char pppoeUser[32];
    char pppoePassword[32];
    char pppoeService[64];
    uint32_t mtu;
    uint8_t dnsAuto;             // 1: DNS servers obtained automatically
    uint8_t zero197[3];
    uint8_t dns2[4];
};

struct encpClient;

// The client functions. Every one takes the context it was placed in.
typedef void (*EncpCloseFn)(encpClient *client);
typedef int (*EncpSearchFn)(encpClient *client, int scope, int option);
typedef int (*EncpCountFn)(encpClient *client);
typedef int (*EncpSetNetworkFn)(encpClient *client, const EncpNetworkRequest *request);

// The caller-owned context. The search result comes first; the function table
// follows it. Native function pointers are 8 bytes wide in a 64-bit process,
// so the table is laid out here with pointer-sized slots rather than the
// 4-byte slots of a 32-bit build; the order of the slots is kept. The three
// slots the application never calls stay typed as plain pointers so that
// nothing can call them by mistake.
struct encpClient
{
    EncpSearchResult result;
    EncpCloseFn close;
    EncpSearchFn search;
    EncpCountFn count;
    void *unused1;
    EncpSetNetworkFn setNetwork;
    void *unused2;
    void *setAccount;            // offered by the library, never called
    void *libraryState;          // the library's own, between Init and close
};

#pragma pack(pop)

static_assert(sizeof(EncpSearchResult) == 384, "EncpSearchResult size");
static_assert(offsetof(EncpSearchResult, mac) == 4, "mac");
static_assert(offsetof(EncpSearchResult, ipAddress) == 12, "ipAddress");
static_assert(offsetof(EncpSearchResult, deviceByte) == 16, "deviceByte");
static_assert(offsetof(EncpSearchResult, addressingMode) == 17, "addressingMode");
static_assert(offsetof(EncpSearchResult, deviceName) == 18, "deviceName");
static_assert(offsetof(EncpSearchResult, flags) == 212, "flags");
static_assert(offsetof(EncpSearchResult, netmask) == 220, "netmask");
static_assert(offsetof(EncpSearchResult, gateway) == 224, "gateway");
static_assert(offsetof(EncpSearchResult, dns) == 228, "dns");
static_assert(offsetof(EncpSearchResult, pppoeUser) == 232, "pppoeUser");
static_assert(offsetof(EncpSearchResult, pppoePassword) == 264, "pppoePassword");
static_assert(offsetof(EncpSearchResult, pppoeService) == 296, "pppoeService");
static_assert(offsetof(EncpSearchResult, mtu) == 360, "mtu");
static_assert(offsetof(EncpSearchResult, dnsMode) == 364, "dnsMode");
static_assert(offsetof(EncpSearchResult, dns2) == 368, "dns2");
static_assert(offsetof(EncpSearchResult, httpPort) == 376, "httpPort");

static_assert(sizeof(EncpNetworkRequest) == 204, "EncpNetworkRequest size");
static_assert(offsetof(EncpNetworkRequest, deviceByte) == 8, "deviceByte");
static_assert(offsetof(EncpNetworkRequest, addressingMode) == 12, "addressingMode");
static_assert(offsetof(EncpNetworkRequest, user) == 16, "user");
static_assert(offsetof(EncpNetworkRequest, password) == 24, "password");
static_assert(offsetof(EncpNetworkRequest, ipAddress) == 48, "ipAddress");
static_assert(offsetof(EncpNetworkRequest, netmask) == 52, "netmask");
static_assert(offsetof(EncpNetworkRequest, gateway) == 56, "gateway");
static_assert(offsetof(EncpNetworkRequest, dns) == 60, "dns");
static_assert(offsetof(EncpNetworkRequest, pppoeUser) == 64, "pppoeUser");
static_assert(offsetof(EncpNetworkRequest, pppoePassword) == 96, "pppoePassword");
static_assert(offsetof(EncpNetworkRequest, pppoeService) == 128, "pppoeService");
static_assert(offsetof(EncpNetworkRequest, mtu) == 192, "mtu");
static_assert(offsetof(EncpNetworkRequest, dnsAuto) == 196, "dnsAuto");
static_assert(offsetof(EncpNetworkRequest, dns2) == 200, "dns2");

static_assert(offsetof(encpClient, result) == 0, "result first");
static_assert(offsetof(encpClient, close) == sizeof(EncpSearchResult), "table follows the result");
static_assert(offsetof(encpClient, search) == offsetof(encpClient, close) + sizeof(void *), "search");
static_assert(offsetof(encpClient, count) == offsetof(encpClient, close) + 2 * sizeof(void *), "count");
static_assert(offsetof(encpClient, setNetwork) == offsetof(encpClient, close) + 4 * sizeof(void *), "setNetwork");
static_assert(offsetof(encpClient, setAccount) == offsetof(encpClient, close) + 6 * sizeof(void *), "setAccount");

// Exported functions. ENCPCLIENT_Init fills the table and readies the
// context; what its result means is not known, so callers judge the context
// by the table it filled, never by the result. ENCPCLIENT_GetVersion
// fills four version numbers, most significant first, and returns 0.
int ENCPCLIENT_Init(encpClient *client);
int ENCPCLIENT_GetVersion(int version[4]);

typedef int (*ENCPCLIENT_Init_Fn)(encpClient *client);
typedef int (*ENCPCLIENT_GetVersion_Fn)(int version[4]);

} // extern "C"
