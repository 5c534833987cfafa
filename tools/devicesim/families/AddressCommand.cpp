/*
 * Reads a device's scripted reaction to address commands from its fields. prepare has to run
 * first, to fill in the default and refuse unknown words; of then turns the text into a Mode, and
 * name turns a Mode back into the same text.
 */
#include "AddressCommand.h"

#include "../Device.h"

namespace AddressCommand {

namespace {
const QString key = QStringLiteral("addressCommand");
}

bool prepare(Device &device, QString *error)
{
    device.setDefault(key, QStringLiteral("accept"));
    const QString value = device.text(key);
    if (value != QLatin1String("accept") && value != QLatin1String("refuse") && value != QLatin1String("silent")) {
        *error = QStringLiteral("\"%1\" must be \"accept\", \"refuse\" or \"silent\", not \"%2\"").arg(key, value);
        return false;
    }
    return true;
}

Mode of(const Device &device)
{
    const QString value = device.text(key);
    if (value == QLatin1String("refuse"))
        return Mode::Refuse;
    if (value == QLatin1String("silent"))
        return Mode::Silent;
    // Covers "accept" and any text that prepare has not checked.
    return Mode::Accept;
}

QString name(Mode mode)
{
    switch (mode) {
    case Mode::Refuse:
        return QStringLiteral("refuse");
    case Mode::Silent:
        return QStringLiteral("silent");
    case Mode::Accept:
        break;
    }
    return QStringLiteral("accept");
}

} // namespace AddressCommand
