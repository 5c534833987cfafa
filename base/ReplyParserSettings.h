#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The maker's recorders report a model code; the table shows a display name.
struct RecorderModel
{
    QString code;
    QString displayName;
};

// Display name for a recorder model code, or an empty string when the code is
// not one of the table's (an empty code in the table matches nothing).
QString recorderDisplayName(const QList<RecorderModel> &table, const QString &modelCode);

// What the reply parsers consult besides the datagram. A default-made value
// holds the built-in values; the scan engine reads the site's own values
// (AppSettings::replyParserSettings) once per scan and hands them to every
// parser: a large site answers with thousands of datagrams, and reading the
// settings file for each of them would cost more than the parsing itself.
struct ReplyParserSettings
{
    ReplyParserSettings();

    // The maker's three recorder model codes and their display names.
    QList<RecorderModel> recorderModels;

    // RN cameras built on the encoder platforms report firmware versions
    // that look like those of other platforms, so their platform is fixed by
    // model code: a model text containing one of these codes selects "en2M"
    // or "en1M". Empty codes are ignored (an empty code would match every
    // model).
    QStringList rnEn2MModelCodes;
    QStringList rnEn1MModelCodes;

    // Exact hardware name of the maker's OSTREL camera as it answers
    // WS-Discovery.
    QString onvifOstrelModel;

    // Model text that, found inside a WS-Discovery hardware name, becomes the
    // whole model text.
    QString onvifPinnedModel;
};
