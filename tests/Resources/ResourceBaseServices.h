#pragma once

// The services every resource of the tests reaches first: notifications, constants and the prototypes
// with the resource prototypes registered.

#include "Game/GamePrototypes.h"
#include "Kernel/Core/Notification.h"
#include "Kernel/Core/ServiceProvider.h"
#include "Services/Consts.h"
#include "Services/PrototypeServiceInterface.h"

namespace Ostrel
{
// Makes and registers the notification service, the constants (initialized) and the prototype service, in
// that order, then registers the resource prototypes; false when those could not be registered.
inline bool openResourceBaseServices(ServiceProviderInterface* provider, NotificationServiceInterface*& notification,
                                     Consts*& consts, PrototypeServiceInterface*& prototypes)
{
    createNotificationService(&notification);
    provider->registerService("NotificationService", notification);
    createConsts(&consts);
    provider->registerService("Consts", consts);
    consts->initialize();
    createPrototypeManager(&prototypes);
    provider->registerService("PrototypeService", prototypes);
    return registerResourcePrototypes(provider);
}
} // namespace Ostrel
