#include "../Family.h"

#include "QzFamily.h"

// One line per protocol this build plays.
void registerBuiltInFamilies(FamilyRegistry &registry)
{
    registry.add(std::make_unique<QzFamily>());
}
