/*
 * Takes the checked devices of the page to the date/time dialog. launchTimeSetting() stops if no
 * row is checked, lets admitForTime() sort out the list, names the unsupported models in a box and
 * then opens the dialog modally unless nothing is left.
 */
#include "bulk/TimeLauncher.h"

#include "base/DeviceFamily.h"
#include "bulk/TimeSetting.h"
#include "devicelist/DialogConventions.h"
#include "devicelist/UDiscoverForm.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMessageBox>

namespace {

QString pageText(const char *text)
{
    // These are free functions without tr(), so the page's translation context is named here.
    return QCoreApplication::translate("UDiscoverForm", text);
}

} // namespace

TimeAdmission admitForTime(const QHash<QString, camInfo> *deviceTable, const QStringList &macs)
{
    TimeAdmission admission;
    admission.macs = macs;
    int dropped = 0;
    QStringList refused;
    for (const QString &mac : macs) {
        if (!deviceTable || !deviceTable->contains(mac)) {
            qDebug() << "Not fonund camInfo from mac:" << mac;
            ++dropped;
            continue;
        }
        const camInfo &info = (*deviceTable)[mac];
        if (DeviceFamily::admits(info, DeviceFamily::Capability::DateTime))
            continue;
        ++dropped;
        refused << mac;
        const QString model = info.model.isEmpty() ? QStringLiteral("Unknown Model") : info.model;
        if (!admission.unsupportedModels.contains(model))
            admission.unsupportedModels << model;
    }
    // Missing and refused MACs both count. With one of each in a list of two, dropped is 2 and
    // nothing opens; with one missing and one admitted it is 1, and the missing MAC stays in the
    // list.
    admission.nothingLeft = dropped == macs.size();
    // refused holds a repeated MAC once per occurrence, so each entry removes one and no copy is
    // left.
    for (const QString &mac : refused)
        admission.macs.removeOne(mac);
    return admission;
}

void launchTimeSetting(UDiscoverForm *page)
{
    const QStringList macs = page->getCheckedMacList();
    if (macs.isEmpty()) {
        QMessageBox::information(page, pageText("Date&Time"), pageText("Not found a selected checkbox.\t\t"),
                                 QMessageBox::Ok);
        return;
    }
    const TimeAdmission admission = admitForTime(page->deviceTable(), macs);
    if (!admission.unsupportedModels.isEmpty()) {
        QMessageBox box;
        box.setWindowTitle(pageText("Date & Time"));
        // The devices' model texts, shown as they are.
        box.setTextFormat(Qt::PlainText);
        box.setText(QStringLiteral("Not Supported Model\t\t\t\n\n") + admission.unsupportedModels.join(QLatin1Char('\n')));
        box.exec();
    }
    if (admission.nothingLeft)
        return;

    TimeSetting dialog;
    DialogConventions::stripTitleBarButtons(&dialog);
    if (dialog.updateTable(page->deviceTable(), admission.macs))
        dialog.exec();
}
