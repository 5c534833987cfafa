#pragma once

#include <QString>

// Replaces each of the 18 special characters that the password rules allow
// (~ ` ! $ ^ ( ) _ - | { } [ ] ; . ? /) by its %XX escape with upper-case
// hexadecimal digits; everything else, "%" included, passes through as is.
//
// This is not a general URL encoder. Code that puts a user name or password
// into a URL should use QUrl::setUserName / QUrl::setPassword, which escape
// everything that needs it. This helper exists for the cameras that expect
// exactly this form in the user-info part of their URLs, so its table is a
// contract with those devices and must not grow or shrink.
QString percentEncodeSpecials(const QString &text);
