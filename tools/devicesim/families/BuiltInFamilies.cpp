#include "../Family.h"

#include "EncpFamily.h"
#include "HitronFamily.h"
#include "OmvFamily.h"
#include "OstrelFamily.h"
#include "QzFamily.h"
#include "RecordFamily.h"
#include "TruenFamily.h"

// One line per protocol this build plays. RecordFamily comes before
// EncpFamily: both list "RN", and the generator takes the first.
void registerBuiltInFamilies(FamilyRegistry &registry)
{
    registry.add(std::make_unique<QzFamily>());
    registry.add(std::make_unique<RecordFamily>());
    registry.add(std::make_unique<EncpFamily>());
    registry.add(std::make_unique<HitronFamily>());
    registry.add(std::make_unique<OmvFamily>());
    registry.add(std::make_unique<TruenFamily>());
    registry.add(std::make_unique<OstrelFamily>());
}
