#pragma once

#include "../http/HttpMessage.h"
#include "../http/HttpServer.h"
#include "../http/MultipartStream.h"

#include <QString>

class Device;
class SimContext;

// The firmware side of RN and TRUEN cameras (uploads counted and hashed by
// FirmwareRoutes' sink, which stores "fwReceived" as for the other families):
//
//   RN     POST /admin/appupdate.cgi          EN image, multipart "upfile",
//                                             behind the server's scheme
//          POST /cgi-bin/admin/code_update    plain image, multipart "FileInput":
//                                             the server's Digest challenge first
//          GET  /cgi-bin/getUploadStatus.cgi  "stage/percent" of the EN image
//          GET  /cgi-bin/admin/system_up.cgi  "upgrade_stage=S\npercent=P" of
//                                             the plain image
//   TRUEN  POST /progress.html                multipart "MAX_FILE_SIZE", "upgrade";
//                                             taken only with the Digest header of
//                                             the earlier WriteParam request (its
//                                             uri, realm and account) and when
//                                             SYS_REMOTEUPGRADEUSERINFO names the file
//
// The progress answers step on with every poll once an image is stored:
// EN stage 1 from 0 to 100 %, stage 2 from 0 to 100 %, then "0/0"; plain
// stages 1 and 2 (kernel), then stage = percent from the step up to 99,
// then 100 and 100. Before an upload: "0/0" and 0 and 0.
//
// Site key, optional (RN):
//   "fwProgress": {"outcome": "complete" | "stall" | "fail", "step": 25}
//   stall: EN stays at "1/40"; plain stays at 0 and 0 (nothing started);
//   fail: EN answers 500 from the second poll on; plain reports "-1".
//
// Log: "fw-poll" per progress answer (path, polls, body).
namespace CameraFirmware {

// Whether an RN or TRUEN device's "fwProgress" key can be played; *error
// names the key when not.
bool checkDevice(const Device &device, QString *error);

// The device's routes, its keys checked by checkDevice first.
void addRoutes(SimContext &context, HttpServer &server, Device &device, const HttpServer::SinkFactory &sinks,
               qint64 maxBytes);

// The answer to a stored image; RN starts its progress.
HttpResponse stored(Device &device, const QString &path);

// Why a TRUEN camera turns the upload down (empty: taken).
QString truenRefusal(const HttpRequest &head, const Device &device, const MultipartStream::Part &image);

} // namespace CameraFirmware
