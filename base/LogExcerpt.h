#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// What a diagnostic line may show of a body a device chose: devices echo
// request lines (with the account in them) in their error pages, and a body
// can be megabytes long or hold terminal control sequences.
namespace LogExcerpt {

// Longest body text a diagnostic line shows.
constexpr int MaxChars = 200;

// The body as text with every secret replaced by "***": as typed, and in
// every form it takes on its way in a URL or a form body, that is with any
// of its characters percent-encoded (hex digits in either case; cameras
// differ in which characters they want escaped) and a blank also as "+".
QString redacted(const QByteArray &body, const QStringList &secrets);

// The body's text without control characters, redacted as above, cut after
// MaxChars characters ("..." then marks the cut).
QString of(const QByteArray &body, const QStringList &secrets = {});
// The same for a text already decoded.
QString of(const QString &text, const QStringList &secrets = {});

} // namespace LogExcerpt
