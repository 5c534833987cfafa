#include "UDiscoverForm.h"

#include "discovery/ProcessState.h"

#include <QHostAddress>
#include <QNetworkInterface>

namespace {

QString networkEntryText(const QNetworkInterface &nic)
{
    QString firstIPv4;
    const auto entries = nic.addressEntries();
    for (const QNetworkAddressEntry &entry : entries) {
        if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol) {
            firstIPv4 = entry.ip().toString();
            break;
        }
    }
    return nic.humanReadableName() + QStringLiteral(" [%1]").arg(firstIPv4) + QStringLiteral("   ");
}

} // namespace

UDiscoverForm::UDiscoverForm(QWidget *parent)
    : QWidget(parent)
{
    setupUi(this);

    label_logo->setPixmap(QPixmap(QStringLiteral(":img/qz-logo-black.png")));

    connect(upushBtnSearch, &QPushButton::clicked, this, &UDiscoverForm::clickedSearch);

    ucomboBoxDevices->addItems({ tr("All"), tr("QZ CAMERA"), tr("MERIDOX"), tr("Kestra"), tr("VIDEV"), tr("REREZE"),
                                 tr("ONVIF") });
    connect(ucomboBoxDevices, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &UDiscoverForm::changedDevicesFilter);

    if (nicList.isEmpty())
        refreshNicList();
    for (const QNetworkInterface &nic : qAsConst(nicList))
        ucomboBoxNetwork->addItem(networkEntryText(nic));

    selectedNicIndex = 0;
    ucomboBoxNetwork->setCurrentIndex(0);
    connect(ucomboBoxNetwork, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &UDiscoverForm::changedNicIndex);

    upushBtnSearch->setFocus();
    labelLogin->hide();
    upushBtnLogIn->setText(tr("Login"));
}

UDiscoverForm::~UDiscoverForm() = default;

void UDiscoverForm::updateTable(QHash<QString, camInfo> *devices)
{
    foundDevices = devices;
    ulabelTotalCameraCount->setText(QString::number(devices ? devices->size() : 0));
}

void UDiscoverForm::clickedSearch()
{
    if (upushBtnLogIn->text() == QLatin1String("Login") && uckBoxThumbnail->isChecked())
        uckBoxThumbnail->setChecked(false);
    uckBoxAll->setChecked(false);
    emit notifyDiscoverDevices(ucomboBoxDevices->currentIndex());
}

void UDiscoverForm::changedNicIndex(int index)
{
    // An empty selector reports -1; keep a valid index so lookups stay in range.
    selectedNicIndex = index < 0 ? 0 : index;
    upushBtnSearch->setFocus();
}

void UDiscoverForm::changedDevicesFilter(int anIndex)
{
    deviceFilterIndex = anIndex;
    upushBtnSearch->setFocus();
}
