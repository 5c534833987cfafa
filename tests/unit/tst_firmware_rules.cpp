// The firmware upgrade's rules without a window: which file names make which
// kind of image and version, which checked devices the launcher admits
// together and what its refusal says, which rows take which kind, and how a
// status cell shows each row state.

#include "firmware/FirmwareAdmission.h"
#include "firmware/FirmwareFile.h"
#include "firmware/FirmwareSettings.h"
#include "firmware/FwUpdateState.h"

#include "TestSettings.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// Feeds tables of file paths, devices and row states to the firmware rules and compares the
// complete results, refusal texts included. Qt Test runs a slot once for each row that its _data
// slot made. The admission and row tables hand their rules in as literal lists, while the last
// slot goes through the settings, which initTestCase has first directed to a temporary folder. The
// numbers classify gives to kinds of file are the ones the row tables take as fileType. Declaring
// the metatype lets an Outcome be a table column.
Q_DECLARE_METATYPE(FirmwareFileCheck::Outcome)

namespace {

// Sets only the fields in which the admission rows differ. An empty platform and kind 0 are what a
// row gets when it does not name them.
camInfo device(const QString &type, const QString &mac, const QString &model, const QString &platform = QString(),
               int tvtKind = 0)
{
    camInfo info;
    info.type = type;
    info.mac = mac;
    info.model = model;
    info.fwPlatform = platform;
    info.tvtKind = tvtKind;
    return info;
}

// The first list goes by position: the admission finds a group's heading by its index, so the nine
// entries must keep their number and order. Each heading brings its own line break. The second
// list holds the model codes that are refused even in an admitted family.
FwAdmissionRules literalRules()
{
    return { { "A2 Firmware\n", "A4 Firmware\n", "Caas Firmware\n", "E1 Firmware\n", "E2 Firmware\n",
               "Surround Firmware\n", "Vorpex Firmware\n", "OMV Firmware\n", "QZ Firmware\n" },
             { "QZC-X2B1", "QZC-X4D1" } };
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, with initTestCase ahead of the
// others.
class TestFirmwareRules : public QObject
{
    Q_OBJECT

private slots:
    // If a check fails here, Qt Test runs none of the other slots, so no test goes on without its
    // temporary settings folder.
    void initTestCase()
    {
        QVERIFY(m_settingsDir.isValid());
        testsupport::useTestSettings(QStringLiteral("tst_firmware_rules"), m_settingsDir.path());
    }

    void validFile_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("valid");
        QTest::newRow("qz") << "/fw/cam.qz" << true;
        QTest::newRow("ROM in capitals") << "/fw/FW.ROM" << true;
        QTest::newRow("Img mixed case") << "/fw/cam.Img" << true;
        QTest::newRow("tar") << "/fw/a.tar" << true;
        QTest::newRow("bin") << "/fw/a.bin" << true;
        QTest::newRow("tus") << "/fw/a.tus" << true;
        QTest::newRow("no suffix") << "/fw/firmware" << true;
        // A dot in a folder name does not count as the start of a suffix, so this file has none
        // and passes.
        QTest::newRow("dot in the folder only") << "/fw.d/firmware" << true;
        QTest::newRow("exe") << "/fw/setup.exe" << false;
        // Only the last suffix decides: .rom in the middle does not help.
        QTest::newRow("zip") << "/fw/cam.rom.zip" << false;
    }
    void validFile()
    {
        QFETCH(QString, path);
        QFETCH(bool, valid);
        QCOMPARE(FirmwareFile::validFile(path), valid);
    }

    void classify_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<FirmwareFileCheck::Outcome>("outcome");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("versionDerived");

        // InvalidFile means the suffix itself is refused. NoCameraType means the suffix passes but
        // the path tells no kind of image, and the type stays -1 as well.
        const auto ok = FirmwareFileCheck::Accepted;
        const auto invalid = FirmwareFileCheck::InvalidFile;
        const auto noType = FirmwareFileCheck::NoCameraType;
        QTest::newRow("kernel ROM, capitals") << "/fw/KERNEL_V1.2.rom" << ok << 1 << "1.2" << true;
        QTest::newRow("server ROM, lower case") << "/fw/server_v2.0.5.rom" << ok << 2 << "2.0.5" << true;
        // The words kernel and server are looked for in the whole path, the version only in the
        // file name. That is why a folder can decide the type but never supply a version.
        QTest::newRow("server ROM by its folder") << "/fw/server/cam_v3.1.rom" << ok << 2 << "3.1" << true;
        // The version only labels the Version cell: an image without one is
        // taken, and the search stays inside the file name.
        QTest::newRow("a v in a folder is no version") << "/home/dave/kernel_1.0.rom" << ok << 1 << "" << true;
        QTest::newRow("nor a versioned folder") << "/fw/v2/kernel.rom" << ok << 1 << "" << true;
        QTest::newRow(".rom in a folder") << "/fw/v1.rom.d/kernel_v2.rom" << ok << 1 << "2" << true;
        QTest::newRow("kernel ROM by its folder") << "/fw/kernel/cam_v3.1.rom" << ok << 1 << "3.1" << true;
        // With both words in the path the result is type 1, whichever of them stands in the file
        // name.
        QTest::newRow("kernel wins over server") << "/fw/server/kernel_v4.rom" << ok << 1 << "4" << true;
        QTest::newRow("the last v before .rom") << "/v9/server_v1.5.rom" << ok << 2 << "1.5" << true;
        // The version is whatever stands between the last v of the name and .rom; here that v is
        // the one in "server", which leaves "er".
        QTest::newRow("a v inside the word server") << "/fw/server.rom" << ok << 2 << "er" << true;
        QTest::newRow("ROM without a version") << "/fw/kernel_1.0.rom" << ok << 1 << "" << true;
        // A v at index 0 of the path does not start a version, so the result is empty and not
        // "kernel_1".
        QTest::newRow("only v is the path's first character") << "vkernel_1.rom" << ok << 1 << "" << true;
        QTest::newRow("ROM naming no image") << "/fw/cam_v1.0.rom" << noType << -1 << "" << false;
        // This path passes validFile, which ignores letter case, but the suffixes are matched in
        // lower case here. The same holds for the kernel and OMV rows with a suffix in capitals.
        QTest::newRow("ROM suffix in capitals") << "/fw/FW.ROM" << noType << -1 << "" << false;
        QTest::newRow("kernel ROM suffix in capitals") << "/fw/kernel_v1.ROM" << noType << -1 << "" << false;
        QTest::newRow("no suffix") << "/fw/firmware" << noType << -1 << "" << false;
        QTest::newRow("unknown suffix") << "/fw/cam.exe" << invalid << -1 << "" << false;
        QTest::newRow("OMV image") << "/fw/omv_V2.6.0901.qz" << ok << 0 << "2.6.0901" << true;
        // Parts may have more than one digit, and the version ends before "_b".
        QTest::newRow("OMV image, two-digit parts") << "/fw/omv_V12.34.5678_b.qz" << ok << 0 << "12.34.5678" << true;
        QTest::newRow("OMV image without version") << "/fw/omv.qz" << ok << 0 << "" << true;
        // The OMV version needs a capital V, unlike the ROM version, which takes either case. The
        // image is accepted all the same, with an empty version.
        QTest::newRow("OMV image, lower-case v") << "/fw/omv_v2.6.0901.qz" << ok << 0 << "" << true;
        QTest::newRow("OMV suffix in capitals") << "/fw/omv_V2.6.0901.QZ" << noType << -1 << "" << false;
        QTest::newRow("RN image with EN") << "/fw/cam_EN_1.2.3_45.img" << ok << 3 << "1.2.3_45" << true;
        QTest::newRow("RN image without EN") << "/fw/cam_1.2.3_45.img" << ok << 4 << "1.2.3_45" << true;
        // The EN mark counts only in the file name and only in capitals. Without it the image is
        // the plain kind, 4 instead of 3, which decides the rows that take it.
        QTest::newRow("EN only in the folder") << "/EN/cam_1.2.3_45.img" << ok << 4 << "1.2.3_45" << true;
        QTest::newRow("lower-case en") << "/fw/cam_en_1.2.3_45.img" << ok << 4 << "1.2.3_45" << true;
        QTest::newRow("image dots as any character") << "/fw/cam_1-2-3_45.img" << ok << 4 << "1-2-3_45" << true;
        QTest::newRow("TVT archive") << "/fw/fw_1.2.3.4_rel.tar" << ok << 5 << "1.2.3.4" << true;
        QTest::newRow("TVT binary") << "/fw/fw_1.2.3.4.bin" << ok << 6 << "1.2.3.4" << true;
        // A TVT version has four numbers; "1.2" is too short and gives an empty one, but the file
        // keeps its type.
        QTest::newRow("TVT archive without version") << "/fw/fw_1.2.tar" << ok << 5 << "" << true;
        // The one accepted kind for which versionDerived is false: no version is looked for,
        // whereas an empty version with true means that the search found none.
        QTest::newRow("TRUEN image") << "/fw/cam_2.4.1.tus" << ok << 7 << "" << false;
    }
    void classify()
    {
        QFETCH(QString, path);
        QFETCH(FirmwareFileCheck::Outcome, outcome);
        QFETCH(int, type);
        QFETCH(QString, version);
        QFETCH(bool, versionDerived);
        // The four fields are compared for refused files too, so a refusal must not leave a type
        // or a version behind.
        const FirmwareFileCheck check = FirmwareFile::classify(path);
        QCOMPARE(check.outcome, outcome);
        QCOMPARE(check.fileType, type);
        QCOMPARE(check.version, version);
        QCOMPARE(check.versionDerived, versionDerived);
    }

    void hasFwUpgrade_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("mac");
        QTest::addColumn<bool>("admitted");
        QTest::newRow("QZ") << "QZ" << "00:1C:A8:30:00:01" << true;
        QTest::newRow("TVT") << "TVT" << "00:18:AE:10:00:71" << true;
        QTest::newRow("OMV") << "OMV" << "00:1C:A8:61:00:01" << true;
        QTest::newRow("RN") << "RN" << "00:1C:A8:31:00:01" << true;
        QTest::newRow("TRUEN") << "TRUEN" << "00:1C:A8:71:00:01" << true;
        QTest::newRow("RN encoder protocol") << "RN" << "00:0A:61:00:00:01" << false;
        // The encoder block 00:0A:61 is compared with letter case, so in lower case it does not
        // mark the device and the RN family alone admits it.
        QTest::newRow("RN encoder protocol, lower case") << "RN" << "00:0a:61:00:00:01" << true;
        QTest::newRow("HITRON") << "HITRON" << "00:1C:A8:51:00:01" << false;
        QTest::newRow("GLINT") << "GLINT" << "00:1C:A8:30:00:02" << false;
        QTest::newRow("family key in lower case") << "qz" << "00:1C:A8:30:00:01" << false;
    }
    void hasFwUpgrade()
    {
        QFETCH(QString, type);
        QFETCH(QString, mac);
        QFETCH(bool, admitted);
        // The leading :: is needed because this slot has the same name and would hide the global
        // function.
        QCOMPARE(::hasFwUpgrade(type, mac), admitted);
    }

    // The refusal text has one line for each reason, two empty lines, and then the groups. A group
    // is its heading, its models with two blanks after each, and three line breaks. The texts are
    // compared character for character, so blanks and line breaks count.
    void admission_data()
    {
        QTest::addColumn<QList<camInfo>>("devices");
        QTest::addColumn<bool>("admitted");
        QTest::addColumn<QString>("text");

        QTest::newRow("one HITRON camera")
            << QList<camInfo>{ device("HITRON", "00:1C:A8:51:00:01", "QZC-HT2100") } << false
            << "Selected devices are not supported for firmware upgarde\n\n\n"
               "Not supported Firmware upgrade\nQZC-HT2100  \n\n\n";
        // The MAC outweighs the platform: although amba2M has a heading of its own, the camera is
        // listed as not supported.
        QTest::newRow("encoder-protocol RN camera, whatever its platform")
            << QList<camInfo>{ device("RN", "00:0A:61:00:00:01", "QZC-EN410", "amba2M") } << false
            << "Selected devices are not supported for firmware upgarde\n\n\n"
               "Not supported Firmware upgrade\nQZC-EN410  \n\n\n";
        // Kinds 2 and 3 are refused, while a row below admits kind 1. The model is written once
        // per device here, unlike the repeated HITRON model further down, which is listed once.
        QTest::newRow("two TVT devices of another kind, same model")
            << QList<camInfo>{ device("TVT", "00:18:AE:10:00:71", "TD-9421", QString(), 2),
                               device("TVT", "00:18:AE:10:00:72", "TD-9421", QString(), 3) }
            << false
            << "Selected devices are not supported for firmware upgarde\n\n\n"
               "Not supported Firmware upgrade\nTD-9421  TD-9421  \n\n\n";
        // The refused code is QZC-X2B1 and the model only contains it, so a code also covers the
        // longer names built on it.
        QTest::newRow("refused model code in an admitted family")
            << QList<camInfo>{ device("QZ", "00:1C:A8:30:00:01", "QZC-X2B1-IR") } << false
            << "Selected devices are not supported for firmware upgarde\n\n\n"
               "Not supported Firmware upgrade\nQZC-X2B1-IR  \n\n\n";
        // Groups follow the order of the headings and not that of the selection: the en2M camera
        // is selected first but listed second.
        QTest::newRow("two RN platforms")
            << QList<camInfo>{ device("RN", "00:1C:A8:31:00:05", "QZC-E2B1", "en2M"),
                               device("RN", "00:1C:A8:31:00:01", "QZC-B2200", "amba2M") }
            << false
            << "Selected differernt firmware type\n\n\n"
               "A2 Firmware\nQZC-B2200  \n\n\nE2 Firmware\nQZC-E2B1  \n\n\n";
        // The zepo camera makes the selection mixed, yet it belongs to no heading and so does not
        // appear in the text.
        QTest::newRow("zepo beside amba4M lists the amba4M camera only")
            << QList<camInfo>{ device("RN", "00:1C:A8:31:00:06", "QZC-Z1", "zepo"),
                               device("RN", "00:1C:A8:31:00:07", "QZC-D4400", "amba4M") }
            << false << "Selected differernt firmware type\n\n\nA4 Firmware\nQZC-D4400  \n\n\n";
        // The HITRON camera gives the first reason and the four different groups the second. The
        // unsupported devices come last, after the groups that have headings.
        QTest::newRow("both reasons, every group in order")
            << QList<camInfo>{ device("QZ", "00:1C:A8:30:00:01", "QZ-N4200"),
                               device("OMV", "00:1C:A8:61:00:01", "OMV-D2010", "omv"),
                               device("HITRON", "00:1C:A8:51:00:01", "QZC-HT2100"),
                               device("RN", "00:1C:A8:31:00:02", "QZC-V1", "vorpex"),
                               device("RN", "00:1C:A8:31:00:03", "QZC-S1", "surround") }
            << false
            << "Selected devices are not supported for firmware upgarde\nSelected differernt firmware type\n\n\n"
               "Surround Firmware\nQZC-S1  \n\n\nVorpex Firmware\nQZC-V1  \n\n\nOMV Firmware\nOMV-D2010  \n\n\n"
               "QZ Firmware\nQZ-N4200  \n\n\nNot supported Firmware upgrade\nQZC-HT2100  \n\n\n";
        // A model is skipped when the group's text already contains it: OMV-D2010 is part of
        // OMV-D2010-IR.
        QTest::newRow("a model inside one already listed is not listed again")
            << QList<camInfo>{ device("OMV", "00:1C:A8:61:00:01", "OMV-D2010-IR", "omv"),
                               device("OMV", "00:1C:A8:61:00:02", "OMV-D2010", "omv"),
                               device("QZ", "00:1C:A8:30:00:01", "QZ-N4200") }
            << false
            << "Selected differernt firmware type\n\n\nOMV Firmware\nOMV-D2010-IR  \n\n\n"
               "QZ Firmware\nQZ-N4200  \n\n\n";
        QTest::newRow("the same unsupported model twice is listed once")
            << QList<camInfo>{ device("HITRON", "00:1C:A8:51:00:01", "QZC-HT2100"),
                               device("HITRON", "00:1C:A8:51:00:02", "QZC-HT2100") }
            << false
            << "Selected devices are not supported for firmware upgarde\n\n\n"
               "Not supported Firmware upgrade\nQZC-HT2100  \n\n\n";
        // The three families differ, but none of the devices has a platform key, so they do not
        // count as different firmware types.
        QTest::newRow("QZ, TVT of kind 1 and TRUEN without platform keys")
            << QList<camInfo>{ device("QZ", "00:1C:A8:30:00:01", "QZ-N4200"),
                               device("TVT", "00:18:AE:10:00:71", "TD-9421", QString(), 1),
                               device("TRUEN", "00:1C:A8:71:00:01", "TRUEN-IPC") }
            << true << "";
        QTest::newRow("RN cameras of one platform")
            << QList<camInfo>{ device("RN", "00:1C:A8:31:00:01", "QZC-B2200", "amba2M"),
                               device("RN", "00:1C:A8:31:00:02", "QZC-B2300", "amba2M") }
            << true << "";
    }
    void admission()
    {
        QFETCH(QList<camInfo>, devices);
        QFETCH(bool, admitted);
        QFETCH(QString, text);
        const FwAdmission result = admitFwUpgrade(devices, literalRules());
        QCOMPARE(result.admitted(), admitted);
        // For an admitted selection the expected text is empty, so an admission must not leave any
        // part of a refusal.
        QCOMPARE(result.refusalText, text);
    }

    void rowTakesFile_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("fileType");
        QTest::addColumn<bool>("suits");
        QTest::newRow("OMV takes the OMV image") << "OMV" << "Lobby" << 0 << true;
        QTest::newRow("OMV refuses a kernel") << "OMV" << "Lobby" << 1 << false;
        QTest::newRow("QZ takes a kernel") << "QZ" << "Gate" << 1 << true;
        QTest::newRow("QZ takes a server") << "QZ" << "Gate" << 2 << true;
        QTest::newRow("QZ refuses the OMV image") << "QZ" << "Gate" << 0 << false;
        QTest::newRow("RN takes an EN image") << "RN" << "Hall" << 3 << true;
        QTest::newRow("RN takes a plain image") << "RN" << "Hall" << 4 << true;
        // The code may stand anywhere in the row's name. A name from the plain list takes only
        // type 4 and one from the EN list only type 3, while a name in neither list, such as Hall,
        // takes both.
        QTest::newRow("RN of the plain list refuses EN") << "RN" << "Yard QZC-B2A1" << 3 << false;
        QTest::newRow("RN of the plain list takes plain") << "RN" << "Yard QZC-B2A1" << 4 << true;
        QTest::newRow("RN of the EN list refuses plain") << "RN" << "QZC-E2D1 porch" << 4 << false;
        QTest::newRow("RN of the EN list takes EN") << "RN" << "QZC-E2D1 porch" << 3 << true;
        // The codes are matched with letter case; this name matches no list, so the EN restriction
        // does not apply.
        QTest::newRow("RN code in lower case is no match") << "RN" << "qzc-e2d1" << 4 << true;
        QTest::newRow("TVT takes tar") << "TVT" << "NVR" << 5 << true;
        QTest::newRow("TVT takes bin") << "TVT" << "NVR" << 6 << true;
        QTest::newRow("TVT refuses tus") << "TVT" << "NVR" << 7 << false;
        QTest::newRow("TRUEN takes an OMV image") << "TRUEN" << "Road" << 0 << true;
        // The family table admits no HITRON device to firmware, so no row of one
        // takes a file, whatever its kind.
        QTest::newRow("HITRON takes nothing") << "HITRON" << "Dome" << 6 << false;
        QTest::newRow("GLINT takes nothing") << "GLINT" << "Recorder" << 1 << false;
    }
    void rowTakesFile()
    {
        QFETCH(QString, family);
        QFETCH(QString, name);
        QFETCH(int, fileType);
        QFETCH(bool, suits);
        // The first list holds the codes for plain images only, the second those for EN images
        // only.
        const FwRowRules rules{ { "QZC-B2A1", "QZC-B2A2" }, { "QZC-E2D1", "QZC-E2D2" } };
        QCOMPARE(fwFileSuitsRow(family, name, fileType, rules), suits);
    }

    // A row's MAC is read as the admission reads it: an encoder-protocol RN
    // device takes no RN image.
    void rowTakesFileByMac_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("mac");
        QTest::addColumn<int>("fileType");
        QTest::addColumn<bool>("suits");
        QTest::newRow("RN takes an EN image") << "RN" << "00:1C:A8:30:00:01" << 3 << true;
        QTest::newRow("RN encoder protocol refuses an EN image") << "RN" << "00:0A:61:00:00:01" << 3 << false;
        QTest::newRow("RN encoder protocol refuses a plain image") << "RN" << "00:0A:61:00:00:01" << 4 << false;
        QTest::newRow("RN encoder block in lower case is no mark") << "RN" << "00:0a:61:00:00:01" << 4 << true;
        // The encoder block matters for RN alone; a QZ row with the same MAC still takes its
        // kernel.
        QTest::newRow("QZ with the encoder block takes a kernel") << "QZ" << "00:0A:61:00:00:01" << 1 << true;
        QTest::newRow("HITRON with a MAC takes nothing") << "HITRON" << "00:1C:A8:51:00:01" << 0 << false;
        QTest::newRow("TRUEN takes a tus") << "TRUEN" << "00:1C:A8:73:00:01" << 7 << true;
    }
    void rowTakesFileByMac()
    {
        QFETCH(QString, family);
        QFETCH(QString, mac);
        QFETCH(int, fileType);
        QFETCH(bool, suits);
        const FwRowRules rules{ { "QZC-B2A1" }, { "QZC-E2D1" } };
        // The name Hall is in neither list, so the family and the MAC alone decide these rows.
        QCOMPARE(fwFileSuitsRow(family, QStringLiteral("Hall"), fileType, rules, mac), suits);
    }

    void statusLook_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("stageSeconds");
        QTest::addColumn<int>("percent");
        QTest::addColumn<bool>("known");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("background");
        QTest::addColumn<int>("foreground");
        // The colours are kept as plain int values so that they fit the int columns; the slot
        // converts the results in the same way.
        const int white = Qt::white, black = Qt::black, red = Qt::red, green = Qt::green;
        QTest::newRow("0") << 0 << 0 << 0 << true << "" << white << black;
        // Only this state shows the percentage and only state 13 the seconds, so the other rows
        // leave both at 0.
        QTest::newRow("2") << 2 << 0 << 40 << true << "Update in progress: 40% complete" << white << black;
        QTest::newRow("3") << 3 << 0 << 0 << true << "Completed" << green << black;
        QTest::newRow("4") << 4 << 0 << 0 << true << "Failed" << red << white;
        QTest::newRow("5") << 5 << 0 << 0 << true << "Failed login" << red << white;
        QTest::newRow("6") << 6 << 0 << 0 << true << "Bad password" << red << white;
        QTest::newRow("7") << 7 << 0 << 0 << true << "Rebooting..." << white << black;
        QTest::newRow("9") << 9 << 0 << 0 << true << "Update in progress: Kernel Updating..." << white << black;
        QTest::newRow("12") << 12 << 0 << 0 << true << "Waiting..." << white << black;
        QTest::newRow("13") << 13 << 177 << 0 << true << "System will reboot within few seconds.(177 sec.)" << white
                            << black;
        QTest::newRow("14") << 14 << 0 << 0 << true << "File mismatch detected" << red << white;
        QTest::newRow("15") << 15 << 0 << 0 << true << "File exception occurred" << red << white;
        QTest::newRow("16") << 16 << 0 << 0 << true << "Timeout" << red << white;
        QTest::newRow("17") << 17 << 0 << 0 << true << "Upload file..." << white << black;
        // A number without a state gives known = false and an empty text. Its colours are not
        // compared, so the two in this row are only fillers.
        QTest::newRow("8 is no state") << 8 << 0 << 0 << false << "" << white << black;
    }
    void statusLook()
    {
        QFETCH(int, state);
        QFETCH(int, stageSeconds);
        QFETCH(int, percent);
        QFETCH(bool, known);
        QFETCH(QString, text);
        QFETCH(int, background);
        QFETCH(int, foreground);
        const FwStatusLook look = fwStatusLook(state, stageSeconds, percent);
        QCOMPARE(look.known, known);
        QCOMPARE(look.text, text);
        if (known) {
            QCOMPARE(int(look.background), background);
            QCOMPARE(int(look.foreground), foreground);
        }
    }

    // The headings and model codes come from the settings file; a heading
    // list of the wrong length would shift every group, so it is not taken.
    void settingsOverrideTheDefaults()
    {
        QSettings settings;
        // The empty entry has to be dropped when the list is read: codes are matched as parts of a
        // model name, and an empty string is part of every name, so it would refuse every device.
        settings.setValue(QStringLiteral("firmware/refusedModelCodes"), QStringList{ "QZC-OLD1", "" });
        settings.setValue(QStringLiteral("firmware/groupHeadings"), QStringList{ "Only one heading\n" });
        settings.sync();
        QCOMPARE(FirmwareSettings::refusedModelCodes(), QStringList{ "QZC-OLD1" });
        // The stored list has one entry, so nine headings can only come from the defaults; the
        // next check makes sure that the stored entry was not put in front.
        QCOMPARE(FirmwareSettings::groupHeadings().size(), 9);
        QVERIFY(FirmwareSettings::groupHeadings().first() != QLatin1String("Only one heading\n"));

        QStringList nine;
        for (int i = 1; i <= 9; ++i)
            nine << QStringLiteral("Group %1 Firmware\n").arg(i);
        // With nine entries the stored list is taken, and the numbers in the headings show which
        // position each group reads.
        settings.setValue(QStringLiteral("firmware/groupHeadings"), nine);
        settings.sync();
        // Here the rules come from the settings and not from literalRules. OMV reads the eighth
        // heading and QZ the ninth, so the OMV group comes first although the QZ device is passed
        // first.
        const FwAdmission refused = admitFwUpgrade(
            { device("QZ", "00:1C:A8:30:00:01", "QZ-N4200"), device("OMV", "00:1C:A8:61:00:01", "OMV-1", "omv") },
            FwAdmissionRules::fromSettings());
        QCOMPARE(refused.refusalText, QStringLiteral("Selected differernt firmware type\n\n\n"
                                                     "Group 8 Firmware\nOMV-1  \n\n\nGroup 9 Firmware\nQZ-N4200  \n\n\n"));
        // Removes the stored headings and codes, so that a slot added after this one starts from
        // the defaults again.
        settings.clear();
    }

private:
    // Deletes its folder when it is destroyed, so it is a member and lasts as long as the test
    // object; as a local of initTestCase it would take the settings folder away before the first
    // test.
    QTemporaryDir m_settingsDir;
};

// Runs the slots under a QCoreApplication, without a display. The status colours can still be
// tested because they are enum values of QtCore.
QTEST_GUILESS_MAIN(TestFirmwareRules)
#include "tst_firmware_rules.moc"
