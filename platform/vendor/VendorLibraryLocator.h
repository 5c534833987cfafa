#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QLibrary;

// Finds and opens a vendor library at run time.
//
// Look-up order: the application's own folder, its "lib" subfolder, then the
// system's library path. A test may name one exact file instead; then no
// other place is tried, so a test can also name a file that does not exist
// and see the "not available" behaviour. Nothing is read from the
// environment here.
namespace VendorLibraryLocator {

// Candidate names in look-up order, for the reports.
QStringList candidates(const QString &baseName, const QString &exactFile);

// The first candidate that loads, or null. report says where it was found
// or, when nothing loaded, what was tried and the last loader error.
std::unique_ptr<QLibrary> open(const QString &baseName, const QString &exactFile, QString *report);

} // namespace VendorLibraryLocator
