// The 371/659-byte device record of RN cameras and storage appliances: the
// discovery reply, a command's answer, and the requests built from the
// device's own reply bytes.
#include "FuzzSupport.h"

#include "protocol/DeviceRecord.h"
#include "base/ProcessState.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray datagram = Fuzz::rawBytes(data, size);

    const DeviceRecord::Answer answer = DeviceRecord::readAnswer(datagram);
    FUZZ_CHECK(answer.macText.size() <= DeviceRecord::MacText.size);

    // Every reply is read for the class "All" and for one other class picked
    // by its length: the reader looks its settings up on every call, which
    // makes seven calls per input cost more than they find.
    const int otherClass = ClassQzCamera + int(size % ClassOnvif);
    for (const int deviceClass : { int(ClassAll), otherClass }) {
        camInfo info;
        const bool listed = parseDeviceRecordReply(datagram, deviceClass, info);
        FUZZ_CHECK(info.rawReply.size() <= DeviceRecord::RegistrationRecordSize);
        if (!listed || deviceClass != ClassAll)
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
