#pragma once

namespace Ostrel
{
class ServiceProviderInterface;

// Registers the pooled prototype generators (128 objects per block) of the image, animation, window and
// internal-object resources under the category "Resource" and their class names with the
// "PrototypeService"; false (logged) when the service is missing or refuses one.
bool registerImageResourcePrototypes(ServiceProviderInterface* provider);
} // namespace Ostrel
