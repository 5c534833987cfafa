#pragma once

#include "WebServiceRoutes.h"

#include <QJsonArray>
#include <QString>

// Firmware upgrades over HTTP, on every QZ, OMV, RN and TRUEN device with
// an "http" server (RN and TRUEN: see CameraFirmware.h):
//
//   QZ   POST /cgi-bin/kernelupgrade.cgi, /cgi-bin/serverupgrade.cgi
//             multipart upload; answers "Upgrade complete" when taken
//        POST /cgi-bin/system.cgi        "reboot=true": reboots after the answer
//   OMV  GET  /priv/cam.html             the page a PC asks for before uploading
//        POST /cgi-bin/code_update.cgi   multipart upload; "Upload OK" when taken
//        POST /cgi-bin/reboot_to_vers.cgi  "reboot": reboots after the answer
//        GET  /cgi-bin/reboot.cgi        reboots (answers "Model changed" instead
//                                        when the device plays that outcome)
//
// All behind the server's scheme (http.auth). Uploads are streamed (never
// held whole): each part is counted and hashed as it arrives. A stored image
// is kept on the device as "fwReceived" {path, field, fileName, size, sha256}.
//
// Site key, optional:
//   "fwUpload": {"outcome": "success" | "refuse" | "stall" | "drop" | "modelChanged",
//                "afterBytes": 1048576 (where stall and drop happen),
//                "maxBytes": 268435456 (a longer upload gets 413),
//                "refuseStatus": 200 (QZ) / 403 (OMV), "refuseBody": text,
//                "page": "page" | "silent" | "drop" (OMV cam.html),
//                "answerDelayMs": 0 (the upload's answer comes this long after
//                                its last byte: the camera writes its flash first),
//                "takeBytesPerSecond": 0 (the body is read off the socket at this
//                                rate, as by a camera that writes its flash as
//                                the image arrives; 0: as fast as it comes)}
//   stall: stops reading after afterBytes and holds the connection;
//   drop: closes the connection after afterBytes;
//   modelChanged: OMV answers the upload and every reboot.cgi with "Model changed".
//
// Log: "fw-upload" per upload (headers with the Authorization value masked,
// contentLength, boundary, parts with name, filename, contentType, headers,
// size, sha256 and text for short fields, bodyBytes, complete, outcome
// stored/refused/model-changed/malformed/stalled/dropped/client left,
// status), "fw-request" per other request (method, path, headers, body).
class FirmwareRoutes : public WebServiceRoutes
{
public:
    QString name() const override;

    struct Script
    {
        enum class Outcome { Success, Refuse, Stall, Drop, ModelChanged };
        enum class Page { Page, Silent, Drop };

        Outcome outcome = Outcome::Success;
        qint64 afterBytes = 1024 * 1024;
        qint64 maxBytes = 256LL * 1024 * 1024;
        int refuseStatus = 200;
        QByteArray refuseBody;
        Page page = Page::Page;
        int answerDelayMs = 0;
        qint64 takeBytesPerSecond = 0;
    };

    // The device's "fwUpload" key read and checked; refuses naming the key.
    static bool readScript(const Device &device, Script *script, QString *error);
    // Header pairs for the log, the Authorization value masked.
    static QJsonArray loggedHeaders(const HeaderList &headers);

protected:
    bool serves(const Device &device) const override;
    bool checkDevice(const Device &device, QString *error) const override;
    void addRoutes(SimContext &context, Device &device, HttpServer &server) override;
};
