/*
 * Sorts the checked MACs into those the codec dialog can take and those it cannot, names the
 * refused models in a box, and opens the dialog if anything is left. The whole MAC list is handed
 * on, refused ones included, because updateTable() filters it again with the same capability test.
 */
#include "bulk/CodecLauncher.h"

#include "base/DeviceFamily.h"
#include "bulk/CodecSetting.h"
#include "devicelist/DialogConventions.h"
#include "devicelist/UDiscoverForm.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMessageBox>

namespace {

// Looks the text up in the page's translation context, although the caller is a free function; a
// text without a translation comes back as it is.
QString pageText(const char *text)
{
    return QCoreApplication::translate("UDiscoverForm", text);
}

} // namespace

CodecAdmission admitForCodec(const QHash<QString, camInfo> *deviceTable, const QStringList &macs)
{
    CodecAdmission admission;
    for (const QString &mac : macs) {
        // Without this test the const lookup below would yield a default record for an unknown
        // MAC, and it would be judged as if it were a device.
        if (!deviceTable || !deviceTable->contains(mac)) {
            qDebug() << "Not fonund camInfo from mac:" << mac;
            ++admission.skipped;
            continue;
        }
        const camInfo &info = (*deviceTable)[mac];
        if (DeviceFamily::admits(info, DeviceFamily::Capability::Codec))
            continue;
        // A TVT device of another kind is listed by its model as it is, an
        // empty one included.
        const QString model = info.model.isEmpty() && DeviceFamily::of(info) != DeviceFamily::Family::Tvt
                                  ? QStringLiteral("Unknown Model")
                                  : info.model;
        // Models are listed once but counted each time: two refused devices of one model give one
        // line and a skipped count of 2.
        if (!admission.unsupportedModels.contains(model))
            admission.unsupportedModels.append(model);
        ++admission.skipped;
    }
    return admission;
}

void launchCodecSetting(UDiscoverForm *page)
{
    const QStringList macs = page->getCheckedMacList();
    if (macs.isEmpty()) {
        QMessageBox::information(page, pageText("Codec"), pageText("Not found a selected checkbox.\t\t"),
                                 QMessageBox::Ok);
        return;
    }
    const CodecAdmission admission = admitForCodec(page->deviceTable(), macs);
    if (!admission.unsupportedModels.isEmpty()) {
        QMessageBox box;
        box.setWindowTitle(pageText("Codec"));
        // The devices' model texts, shown as they are.
        box.setTextFormat(Qt::PlainText);
        box.setText(QStringLiteral("Not Supported Model\t\t\t\n\n") + admission.unsupportedModels.join(QLatin1Char('\n')));
        box.exec();
    }
    // skipped counts MACs, not models, so it compares with the checked rows: 3 of 3 ends here, 2
    // of 3 opens the dialog for one.
    if (admission.skipped == macs.size())
        return;

    CodecSetting dialog;
    DialogConventions::stripTitleBarButtons(&dialog);
    if (dialog.updateTable(page->deviceTable(), macs))
        dialog.exec();
}
