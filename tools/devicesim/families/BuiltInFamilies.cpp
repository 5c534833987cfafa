/*
 * Fills the registry with one object for each protocol the simulator can play. This has to happen
 * before a site is loaded or generated, since both look up their families in the registry, and the
 * order of the calls decides which family wins when two list the same kind.
 */
#include "../Family.h"

#include "EncpFamily.h"
#include "EtroCgiRoutes.h"
#include "FirmwareRoutes.h"
#include "GlintSetIpFamily.h"
#include "HangingHttp.h"
#include "HitronFamily.h"
#include "HostileFamily.h"
#include "OmvFamily.h"
#include "OnvifFamily.h"
#include "OstrelFamily.h"
#include "PasswordRoutes.h"
#include "HitronCgiRoutes.h"
#include "PictureRoutes.h"
#include "QzFamily.h"
#include "ResetRoutes.h"
#include "RecordFamily.h"
#include "RackRpcRoutes.h"
#include "SerialRoutes.h"
#include "CodecRoutes.h"
#include "DateTimeRoutes.h"
#include "TruenFamily.h"
#include "TvtFamily.h"

// One line per protocol this build plays. RecordFamily comes before
// EncpFamily: both list "RN", and the generator takes the first.
void registerBuiltInFamilies(FamilyRegistry &registry)
{
    // Each object is handed over as a temporary unique_ptr, so nothing here keeps a pointer to it.
    registry.add(std::make_unique<QzFamily>());
    registry.add(std::make_unique<RecordFamily>());
    // For a mix of "RN:5" the generator therefore has RecordFamily make all five devices; with
    // these two lines swapped, EncpFamily would make them.
    registry.add(std::make_unique<EncpFamily>());
    registry.add(std::make_unique<HitronFamily>());
    registry.add(std::make_unique<OmvFamily>());
    registry.add(std::make_unique<TruenFamily>());
    registry.add(std::make_unique<OstrelFamily>());
    registry.add(std::make_unique<OnvifFamily>());
    registry.add(std::make_unique<SerialRoutes>());
    registry.add(std::make_unique<RackRpcRoutes>());
    registry.add(std::make_unique<CodecRoutes>());
    registry.add(std::make_unique<PasswordRoutes>());
    registry.add(std::make_unique<ResetRoutes>());
    registry.add(std::make_unique<EtroCgiRoutes>());
    registry.add(std::make_unique<DateTimeRoutes>());
    registry.add(std::make_unique<HitronCgiRoutes>());
    registry.add(std::make_unique<FirmwareRoutes>());
    registry.add(std::make_unique<HangingHttp>());
    registry.add(std::make_unique<TvtFamily>());
    registry.add(std::make_unique<GlintSetIpFamily>());
    // Site::load calls PictureRoutes::prepareDevice directly for each device, so that check does
    // not go through this entry.
    registry.add(std::make_unique<PictureService>());
    registry.add(std::make_unique<HostileFamily>());
}
