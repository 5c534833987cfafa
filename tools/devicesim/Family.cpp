/*
 * Supplies the default behaviour of a protocol family and the registry that owns the families and
 * looks them up. Both lookups walk the families in the order they were added, so registration
 * order decides when two of them claim the same kind.
 */
#include "Family.h"

#include "Site.h"

bool Family::start(SimContext &, QString *)
{
    return true;
}

bool Family::activeFor(const Site &site) const
{
    // Relies on the site having already assigned its devices to families; with none assigned, the
    // family stays off.
    return !site.devicesPlayedBy(this).isEmpty();
}

bool Family::playsDevice(const QString &kind, const QByteArray &) const
{
    return deviceKinds().contains(kind);
}

void FamilyRegistry::add(std::unique_ptr<Family> family)
{
    m_families.push_back(std::move(family));
}

Family *FamilyRegistry::forKind(const QString &kind) const
{
    for (const auto &family : m_families) {
        // Ignores the MAC, so for a kind that families split by MAC this can differ from
        // forDevice()'s answer.
        if (family->deviceKinds().contains(kind))
            return family.get();
    }
    return nullptr;
}

Family *FamilyRegistry::forDevice(const QString &kind, const QByteArray &mac) const
{
    for (const auto &family : m_families) {
        if (family->playsDevice(kind, mac))
            return family.get();
    }
    return nullptr;
}

QStringList FamilyRegistry::kinds() const
{
    QStringList all;
    for (const auto &family : m_families) {
        for (const QString &kind : family->deviceKinds()) {
            // Kinds shared by several families are listed once, at their first position.
            if (!all.contains(kind))
                all << kind;
        }
    }
    return all;
}
