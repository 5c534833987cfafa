// The 371/659-byte device record of RN cameras and storage appliances: the
// discovery reply, a command's answer, and the requests built from the
// device's own reply bytes.
#include "FuzzSupport.h"

#include "base/DeviceClasses.h"
#include "base/MacAddress.h"
#include "protocol/DeviceRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray datagram = Fuzz::rawBytes(data, size);

    const DeviceRecord::Answer answer = DeviceRecord::readAnswer(datagram);
    FUZZ_CHECK(answer.macText.size() <= DeviceRecord::MacText.size);

    // Read once, as the scan engine reads them once per scan.
    static const ReplyParserSettings settings;
    for (int deviceClass = ClassAll; deviceClass <= ClassOnvif; ++deviceClass) {
        camInfo info;
        const bool listed = parseDeviceRecordReply(datagram, deviceClass, info, settings);
        FUZZ_CHECK(info.rawReply.size() <= DeviceRecord::RegistrationRecordSize);
        if (!listed)
            continue;
        FUZZ_CHECK(MacAddress::isValid(info.mac));
        if (deviceClass != ClassAll)
            continue;

        // Every later request to the device is its own reply sent back with
        // a few fields changed, so the reply must not be able to change the
        // request's size.
        const QString user = QStringLiteral("admin");
        const QString password = QStringLiteral("secret");
        FUZZ_CHECK(DeviceRecord::buildReboot(info.rawReply, user, password).size() == DeviceRecord::RecordSize);
        FUZZ_CHECK(DeviceRecord::buildFactoryDefault(info.rawReply, user, password).size()
                   == DeviceRecord::RecordSize);

        DeviceRecord::NetworkSettings settings;
        settings.dhcp = info.dhcp != QLatin1String("true");
        settings.ipAddress = info.ip;
        settings.netmask = info.netmask;
        settings.gateway = info.gateway;
        settings.dns = info.dns;
        settings.ports = DeviceRecord::Ports::fromDevice(info);
        FUZZ_CHECK(DeviceRecord::buildSetNetwork(info.rawReply, user, password, settings).size()
                   == DeviceRecord::RecordSize);

        DeviceRecord::Registration registration;
        registration.registrantType = info.registrantType;
        registration.company = info.company;
        registration.userFullName = info.registrantName;
        registration.email = info.email;
        registration.phone = info.phone;
        FUZZ_CHECK(DeviceRecord::buildRegistration(info.rawReply, user, password, settings, registration).size()
                   == DeviceRecord::RegistrationRecordSize);
    }
    return 0;
}
