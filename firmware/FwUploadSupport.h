#pragma once

#include "base/AppSettings.h"
#include "net/BoundedReply.h"

#include <QString>
#include <QtGlobal>

#include <initializer_list>
#include <memory>

class QAuthenticator;
class QFile;
class QNetworkAccessManager;
class QNetworkReply;
class QObject;

// Small pieces every HTTP firmware upload client uses.
namespace FwUploadSupport {

// No answer of these cameras comes near this; one that keeps sending is cut
// off instead of filling memory.
constexpr qint64 MaxAnswerBytes = 1024 * 1024;

// The firmware file, opened for reading as the body of one upload (the form
// reads it piece by piece as the request goes); null, with a diagnostic
// line naming the family, when it cannot be read.
std::unique_ptr<QFile> openImage(const QString &path, const char *family);

// The account offered when a camera asks for one (Basic or Digest, which
// the network layer then answers itself).
void offerAccount(QNetworkReply *reply, QAuthenticator *authenticator, const AppSettings::Account &account);

// The bounds of one image upload: cut off only when it stands still (the
// stall window and least bytes of the settings); once its last byte has
// gone, the camera's answer is waited for up to rowLimitMs.
BoundedReply::TransferLimits uploadLimits(int rowLimitMs);

// The image upload (the reply bounded by uploadLimits) of row mac in run
// that has not finished yet, still flowing or its answer still due; null
// when there is none.
const QNetworkReply *imageUpload(int run, const QString &mac,
                                 std::initializer_list<const QNetworkAccessManager *> managers);
bool imageUploadUnderWay(int run, const QString &mac, std::initializer_list<const QNetworkAccessManager *> managers);

// Ends every reply of the managers without a word back to client: its
// connections are cut before the abort, which finishes a reply at once.
void abortEvery(QObject *client, std::initializer_list<QNetworkAccessManager *> managers);

} // namespace FwUploadSupport
