#pragma once

#include <QString>

// Kinds of firmware image the dialog knows, told apart by the file's suffix
// and name alone (no byte of the file is read). The kind picks the upload
// client of every row and the progress timer of a run.
namespace FwFileType {
enum Type : int {
    None = -1,     // nothing chosen, or a suffix that names no kind
    Omv = 0,       // ".qz": OMV cameras
    KernelRom = 1, // ".rom" whose path holds "kernel": the maker's cameras
    ServerRom = 2, // ".rom" whose path holds "server" (and not "kernel")
    RnImgEn = 3,   // ".img" whose file name holds "EN"
    RnImg = 4,     // ".img" otherwise
    TvtTar = 5,    // ".tar"
    TvtBin = 6,    // ".bin"
    TruenTus = 7,  // ".tus"
};
} // namespace FwFileType

// What choosing a file came to.
struct FirmwareFileCheck
{
    enum Outcome {
        Accepted,
        // The suffix is none the dialog knows: the previous choice stays as
        // it was.
        InvalidFile,
        // The suffix is acceptable but names no kind: the choice is emptied.
        NoCameraType,
    };

    Outcome outcome = InvalidFile;
    int fileType = FwFileType::None;
    // The version text derived from the path; meaningful only when
    // versionDerived (a ".tus" file leaves the shown version as it was).
    QString version;
    bool versionDerived = false;
};

namespace FirmwareFile {

// True when the path's suffix (after the last dot of the file name), lower-
// cased, is "qz", "rom", "img", "tar", "bin" or "tus", or the file name has
// no suffix at all.
bool validFile(const QString &filename);

// Classifies a chosen path. The suffix is compared as written (a ".ROM"
// file passes validFile but names no kind).
FirmwareFileCheck classify(const QString &path);

// The version of a ROM image: the text between the last "v" or "V" before
// the first ".rom" of the file name and that ".rom". The search stays inside
// the file name (and never reaches the path's first character); empty when
// there is no such letter.
QString romVersion(const QString &path);

} // namespace FirmwareFile
