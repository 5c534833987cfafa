#pragma once

#include "base/ReplyParserSettings.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// Configuration values whose defaults are ours to choose. Each is read where
// it is used, from the application's standard QSettings file, so a site can
// override one without rebuilding; nothing is read from the command line or
// the environment. Secrets (accounts, tokens) are never logged.
namespace AppSettings {

struct Account
{
    QString user;
    QString password;
};

// Account used where the program itself queries a camera and the common
// camera account is empty or incomplete.
Account defaultCameraAccount();

// TRUEN cameras ship with an account of their own; the thumbnail's Digest
// retry falls back to it.
Account truenDefaultAccount();

// Starting value of the ETRO account pair on the device list page.
Account etroDefaultAccount();

// The OMV family's set-command token: 11 characters, digits and letters of
// both cases. A stored value of another form is ignored in favour of the
// built-in one, because the cameras refuse a malformed token anyway.
QString omvAuthToken();

// Exact hardware name of the maker's OSTREL camera as it answers WS-Discovery.
QString onvifOstrelModel();

// Model text that, found inside a WS-Discovery hardware name, becomes the
// whole model text.
QString onvifPinnedModel();

// Dynamic-DNS domain offered as the first provider of the QZ dialog.
QString qzFirstDdnsDomain();

// xmlns of the TVT SDK's configuration request frame.
QString tvtConfigNamespaceUri();

// The program that opens a device's web page where the setup dialogs use a
// browser of their own choice (started with the URL as its only argument).
// Empty by default: the desktop's default browser opens the page.
QString webBrowserProgram();

// The video-management server's account name that the rack storage dialog
// shows beside the server password (display only; never sent).
QString nimbraAccountName();

// A whole number stored under key, or builtIn when nothing usable (a
// number above 0) is stored there.
qint64 positiveNumber(const QString &key, qint64 builtIn);
// The same for a number of milliseconds, at most INT_MAX.
int positiveMs(const QString &key, int builtIn);

// Upper bound of every wait for an HTTP reply to a read (a page, a view of
// settings, a progress poll, a serial number, a picture), in milliseconds.
// A stored value below 1 is ignored.
int httpTimeoutMs();

// Upper bound of the wait for the answer to a request that makes a device
// change something (a password, its clock or zone, its codec, its network
// settings, a reset, a reboot), in milliseconds. Such a device often does
// the work before it answers (writes its account store, restarts its web
// server or encoder) and answers well after a read would have. A stored
// value below 1 is ignored.
int commandTimeoutMs();

// The maker's recorders report a model code; the table shows a display name.
using RecorderModel = ::RecorderModel;

QList<RecorderModel> recorderModelTable();

// Display name for a recorder model code, or an empty string when the code is
// not one of the maker's recorders.
QString recorderDisplayName(const QString &modelCode);

} // namespace AppSettings

// ---- RN firmware platform ---------------------------------------------------
// RN cameras built on the encoder platforms report firmware versions that look
// like those of other platforms, so their platform is fixed by model code: a
// model text containing one of these codes selects "en2M" or "en1M". Empty
// codes are ignored (an empty code would match every model).
namespace AppSettings {

// A list of model codes stored under key (defaults when unset), without the
// empty ones: an empty code would be found in every model text.
QStringList modelCodeList(const QString &key, const QStringList &defaults);

// A list of texts stored under key, defaults when unset.
QStringList textList(const QString &key, const QStringList &defaults);

// Six model codes whose cameras run the "en2M" firmware platform.
QStringList rnPlatformModelCodesEn2M();

// Three model codes whose cameras run the "en1M" firmware platform.
QStringList rnPlatformModelCodesEn1M();

} // namespace AppSettings

namespace AppSettings {

// Everything the reply parsers consult, read from the settings file in one
// go: the scan engine calls it once per scan.
ReplyParserSettings replyParserSettings();

} // namespace AppSettings

