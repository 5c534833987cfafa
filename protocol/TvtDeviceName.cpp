/*
 * Supplies the placeholder and two tests that ignore letter case: a factory name must match whole,
 * the placeholder may stand anywhere.
 */
#include "protocol/TvtDeviceName.h"

namespace TvtDeviceName {

QString placeholder()
{
    return QStringLiteral("Corvane");
}

bool isFactoryName(const QString &reportedName)
{
    const QString lowered = reportedName.toLower();
    return lowered == QLatin1String("device name") || lowered == QLatin1String("name");
}

bool isPlaceholder(const QString &shownName)
{
    return shownName.toLower().contains(placeholder().toLower());
}

} // namespace TvtDeviceName
