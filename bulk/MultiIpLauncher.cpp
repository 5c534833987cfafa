/*
 * Sorts the checked devices before a modal address dialog opens for the rest, and tells the user
 * when nothing is checked or a model is not supported.
 */
#include "bulk/MultiIpLauncher.h"

#include "base/DeviceFamily.h"
#include "bulk/MultiIpSetting.h"
#include "devicelist/DialogConventions.h"
#include "devicelist/UDiscoverForm.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMessageBox>

namespace {

// Looks the texts up in the page's translation context, since a free function has no tr() of its
// own.
QString pageText(const char *text)
{
    return QCoreApplication::translate("UDiscoverForm", text);
}

} // namespace

void launchMultiIpSetting(UDiscoverForm *page)
{
    const QStringList macs = page->getCheckedMacList();
    if (macs.isEmpty()) {
        QMessageBox box(QMessageBox::Information, pageText("Bulk IP assignment"),
                        pageText("Not found a selected checkbox."), QMessageBox::Ok, page);
        box.exec();
        return;
    }

    // A null table makes every MAC count as skipped, so the function ends before the dialog is
    // built.
    QHash<QString, camInfo> *devices = page->deviceTable();
    QStringList unsupportedModels;
    int skipped = 0;
    for (const QString &mac : macs) {
        if (!devices || !devices->contains(mac)) {
            qDebug().noquote() << "Not fonund camInfo from mac:" << mac;
            ++skipped;
            continue;
        }
        const camInfo &info = (*devices)[mac];
        if (DeviceFamily::refusesKind(info, DeviceFamily::Capability::AddressAssignment)) {
            if (!unsupportedModels.contains(info.model))
                unsupportedModels.append(info.model);
            ++skipped;
        }
    }

    if (!unsupportedModels.isEmpty()) {
        QMessageBox box;
        box.setWindowTitle(pageText("IP Setting"));
        // The devices' model texts, shown as they are.
        box.setTextFormat(Qt::PlainText);
        box.setText(pageText("Not Supported Model\t\t\t\n\n") + unsupportedModels.join(QLatin1Char('\n')));
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
    }
    // Three MACs, one unknown and two refused, give skipped = 3 and no dialog. With one usable
    // device left the whole list still goes on, as updateTable() leaves out the same rows itself.
    if (skipped == macs.size())
        return;

    MultiIpSetting dialog(nullptr);
    DialogConventions::stripTitleBarButtons(&dialog);
    // False means updateTable() has already shown its own refusal box, so the dialog is dropped
    // without being opened.
    if (dialog.updateTable(devices, macs)) {
        // Queued: the dialog emits search() from its destructor, and the scan
        // (with its local event loops) must only start once the dialog is gone.
        QObject::connect(&dialog, &MultiIpSetting::search, page, &UDiscoverForm::clickedSearch,
                         Qt::QueuedConnection);
        dialog.exec();
    }
}
