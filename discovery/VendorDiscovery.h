#pragma once

#include "base/AppSettings.h"
#include "base/camInfo.h"
#include "platform/vendor/EncpClientApi.h"
#include "platform/vendor/TvtSdkApi.h"

#include <QHostAddress>
#include <QList>

#include <cstdint>
#include <functional>
#include <vector>

class EncpClientLibrary;
class TvtSdkLibrary;

// The two searches that go through the vendor libraries instead of the
// program's own probes: the encoder-protocol RN devices through the
// encoder-client library and the TVT devices through the TVT network SDK.
// They run on the GUI thread and block it for as long as the libraries take.

using VendorDeviceSink = std::function<void(camInfo &)>;

// Both searches, each for the device classes that scan its family (RN for
// the encoder-client search, TVT for the SDK: "All" and "QZ CAMERA"; other
// classes return at once): the encoder-client search, then the SDK discovery
// with a login pass per local address. Records go to addDevice. A missing library
// finds nothing and leaves a diagnostic line.
void runVendorSearches(EncpClientLibrary &encp, TvtSdkLibrary &sdk, const QList<QHostAddress> &localAddresses,
                       int deviceClass, const VendorDeviceSink &addDevice);

// ---- encoder-client library ------------------------------------------------

// ENCPCLIENT_Init, search(1, 0), count, at most one record, close.
void runEncpClientSearch(EncpClientLibrary &encp, const VendorDeviceSink &addDevice);

// The record of the one device the library's search reports.
camInfo parseEncpClientRecord(const EncpSearchResult &result);

// ---- TVT network SDK ---------------------------------------------------------

// NET_SDK_Init, DiscoverDevice into 200 zeroed entries, the diagnostic count
// line, discoverTvtDevices per local address when something was found,
// NET_SDK_Cleanup.
void runTvtSearch(TvtSdkLibrary &sdk, const QList<QHostAddress> &localAddresses, const VendorDeviceSink &addDevice);

// One record per entry (count is clamped to the entries held): logged in
// (login, network configuration, device information, logout) when an account
// is known and the device is not the one address that must not be logged in
// to, otherwise from the entry alone. localAddress is the address the pass
// runs for; it does not change what the pass does.
void discoverTvtDevices(TvtSdkLibrary &sdk, const std::vector<TvtDiscoveryEntry> &entries, int count,
                        const QHostAddress &localAddress, const VendorDeviceSink &addDevice);

// The account the TVT pass logs in with: the common camera account, or the
// default camera account when the common user name is empty (the rule of a
// device query, deviceQueryAccount in base/ScanAccount.h).
AppSettings::Account tvtDiscoveryAccount();

// The SDK's device kind as the program numbers it (1 = fully supported).
int tvtKindFromDiscovery(uint32_t deviceKind);

camInfo tvtEntryOnlyRecord(const TvtDiscoveryEntry &entry);
camInfo tvtLoggedInRecord(const TvtDiscoveryEntry &entry, const TvtLoginRecord &login, const TvtNetworkConfig &config,
                          const TvtDeviceInfo &info);
