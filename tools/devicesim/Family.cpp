#include "Family.h"

bool Family::start(SimContext &, QString *)
{
    return true;
}

void FamilyRegistry::add(std::unique_ptr<Family> family)
{
    m_families.push_back(std::move(family));
}

Family *FamilyRegistry::forKind(const QString &kind) const
{
    for (const auto &family : m_families) {
        if (family->deviceKinds().contains(kind))
            return family.get();
    }
    return nullptr;
}

QStringList FamilyRegistry::kinds() const
{
    QStringList all;
    for (const auto &family : m_families)
        all << family->deviceKinds();
    return all;
}
