#pragma once

#include <QList>
#include <QString>

// TVT cameras take a password change through the SDK only from a certain
// firmware on; older firmware accepts the calls and changes nothing, or
// locks the account. The minimum depends on the model.
namespace TvtFirmwareMinimum {

// One entry of the model table. An entry matches an upper-cased model text
// either when the text contains code (prefix empty), or when its first five
// characters are prefix and the four characters from index 6 are code.
struct Entry
{
    QString prefix;
    QString code;
    QString minimumVersion; // a.b.c.d(n)
};

// The minimum of a model that no entry matches.
QString fallbackMinimum();

// The minimum version for model: the first matching entry's, else the
// fallback.
QString minimumFor(const QString &model, const QList<Entry> &table);

// Versions have the form a.b.c.d(n). True when version is at least minimum,
// comparing the five numbers in order (a part that is not a number counts
// as 0). A text of another shape never passes (and says so in a warning).
bool versionAtLeast(const QString &version, const QString &minimum);

// Whether a TVT device of this model and firmware takes a password change.
bool meetsMinimumFirmware(const QString &model, const QString &version, const QList<Entry> &table);

} // namespace TvtFirmwareMinimum

namespace AppSettings {

// The setting "tvt/minimumFirmware": a list of texts, each
// "CODE=a.b.c.d(n)" (the model contains CODE) or "PREFIX/CODE=a.b.c.d(n)"
// (five characters, then a four-character code from index 6). Malformed
// texts are skipped. The default lists the maker's five camera models.
QList<TvtFirmwareMinimum::Entry> tvtMinimumFirmware();

} // namespace AppSettings
