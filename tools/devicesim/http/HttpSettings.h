#pragma once

#include <QString>

class Device;

// A device's HTTP server as its site entry asks for it:
//   "http": {"port": 8080, "auth": "digest", "realm": "IP Camera", "nonce": "hex",
//            "idleMs": 4000}
// The account is the device's "account" {user, password}, read at each
// request, so a command that changes it takes effect at once.
struct HttpSettings
{
    enum class Auth { None, Basic, Digest };
    enum class NonceStyle { Hex, Base64 }; // Base64 nonces end in "=" padding

    bool enabled = false; // the entry has an "http" object
    quint16 port = 80;
    Auth auth = Auth::None;
    QString realm = QStringLiteral("IP Camera");
    NonceStyle nonceStyle = NonceStyle::Hex;
    // How long a connection may go without a byte from the client before the
    // device lets it go, also while it withholds an answer.
    int idleMs = 4000;

    // Reads and checks the device's "http" entry; refuses with a message
    // naming the key.
    static bool read(const Device &device, HttpSettings *settings, QString *error);
    static QString authName(Auth auth); // "none", "basic", "digest"
};
