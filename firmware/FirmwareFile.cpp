/*
 * Sorts a firmware file into a file type by its path text alone and reads a version from the same
 * text; the file's content is not looked at. classify first turns away suffixes that validFile
 * does not know, then lets the suffix choose the type and the matching version reader. A reader
 * that finds nothing returns an empty text, which does not stop the file from being accepted.
 */
#include "firmware/FirmwareFile.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

namespace FirmwareFile {

bool validFile(const QString &filename)
{
    const QString suffix = QFileInfo(filename).suffix();
    // A name without a suffix passes here, but no branch of classify takes it, so it ends there as
    // NoCameraType.
    if (suffix.isEmpty())
        return true;
    static const QStringList known = { QStringLiteral("qz"),  QStringLiteral("rom"), QStringLiteral("img"),
                                       QStringLiteral("tar"), QStringLiteral("bin"), QStringLiteral("tus") };
    return known.contains(suffix.toLower());
}

QString romVersion(const QString &path)
{
    // Only the file's own name is searched: a "v" in a folder name (a home
    // folder such as /home/dave) is no version.
    const int nameStart = path.size() - QFileInfo(path).fileName().size();
    const int dotRom = path.indexOf(QLatin1String(".rom"), nameStart);
    const int lowest = qMax(1, nameStart);
    if (dotRom < 2)
        return QString();
    // Going backwards, the v nearest to ".rom" wins. In "kernel_v1.2.rom" dotRom is 11 and the v
    // is at 7, so the 3 characters from 8 give "1.2".
    for (int i = dotRom - 1; i >= lowest; --i) {
        const QChar c = path.at(i);
        if (c == QLatin1Char('v') || c == QLatin1Char('V'))
            return path.mid(i + 1, dotRom - i - 1);
    }
    return QString();
}

namespace {

QString omvVersion(const QString &path)
{
    static const QRegularExpression pattern(QStringLiteral("V(\\d\\d?\\.\\d\\d?)(\\.\\d\\d\\d\\d)"));
    const QRegularExpressionMatch match = pattern.match(path);
    // Both groups are joined without the V: "V1.05.0123" gives "1.05.0123".
    return match.hasMatch() ? match.captured(1) + match.captured(2) : QString();
}

QString imageVersion(const QString &path)
{
    // The dots of the pattern stand for any character, as the cameras'
    // release names have always been read.
    static const QRegularExpression pattern(QStringLiteral("(\\d+.\\d+.\\d+_\\d+)"));
    const QRegularExpressionMatch match = pattern.match(path);
    return match.hasMatch() ? match.captured(1) : QString();
}

QString archiveVersion(const QString &path)
{
    const QStringList parts = path.split(QLatin1Char('_'));
    for (QString part : parts) {
        // The dot before the suffix counts too: "X_1.4.7.tar" has the part "1.4.7.tar" with three
        // dots and gives "1.4.7", while "X_1.4.tar" has only two and gives an empty text.
        if (part.count(QLatin1Char('.')) >= 3) {
            part.remove(QLatin1String(".tar"));
            part.remove(QLatin1String(".bin"));
            return part;
        }
    }
    return QString();
}

FirmwareFileCheck accepted(int type, const QString &version)
{
    FirmwareFileCheck check;
    check.outcome = FirmwareFileCheck::Accepted;
    check.fileType = type;
    check.version = version;
    // Set even when the version came out empty.
    check.versionDerived = true;
    return check;
}

} // namespace

FirmwareFileCheck classify(const QString &path)
{
    FirmwareFileCheck check;
    if (!validFile(path))
        return check;

    const QString suffix = QFileInfo(path).suffix();
    const QString lower = path.toLower();
    if (suffix == QLatin1String("qz"))
        return accepted(FwFileType::Omv, omvVersion(path));
    // A name with both words counts as a kernel image; one with neither falls through to
    // NoCameraType at the end.
    if (suffix == QLatin1String("rom")
        && (lower.contains(QLatin1String("kernel")) || lower.contains(QLatin1String("server")))) {
        // The version only labels the Version cell: a name that gives none
        // leaves it empty.
        return accepted(lower.contains(QLatin1String("kernel")) ? FwFileType::KernelRom : FwFileType::ServerRom,
                        romVersion(path));
    }
    if (suffix == QLatin1String("img")) {
        // Only the file's own name is searched, and only for capitals, so a folder name cannot
        // change the type.
        const bool en = QFileInfo(path).fileName().contains(QLatin1String("EN"));
        return accepted(en ? FwFileType::RnImgEn : FwFileType::RnImg, imageVersion(path));
    }
    if (suffix == QLatin1String("tar") || suffix == QLatin1String("bin"))
        return accepted(suffix == QLatin1String("tar") ? FwFileType::TvtTar : FwFileType::TvtBin,
                        archiveVersion(path));
    if (suffix == QLatin1String("tus")) {
        // Built without accepted(), because no version is read from these names and versionDerived
        // is left as it starts.
        FirmwareFileCheck truen;
        truen.outcome = FirmwareFileCheck::Accepted;
        truen.fileType = FwFileType::TruenTus;
        return truen;
    }
    check.outcome = FirmwareFileCheck::NoCameraType;
    return check;
}

} // namespace FirmwareFile
