/*
 * Offers the lab check to Qt as a generic plugin: its key, in any letter case, creates a LabCheck,
 * and other keys yield null.
 */
#include "LabCheck.h"

#include <QGenericPlugin>

class LabCheckPlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "labcheck.json")

public:
    QObject *create(const QString &key, const QString &) override
    {
        if (key.compare(QLatin1String("vextralabcheck"), Qt::CaseInsensitive) != 0)
            return nullptr;
        return new LabCheck(QString::fromLocal8Bit(qgetenv("VEXTRA_LAB_CHECK_EXPECT")));
    }
};

#include "LabCheckPlugin.moc"
