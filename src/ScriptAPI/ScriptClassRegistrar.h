#pragma once

// What the registrations of the engine's bound classes share: the class scripts only receive, and the
// plain cast of a mixin or an interface.

#include "Script/Sapline/Sapline.h"

namespace Ostrel
{
// A class scripts only receive: no construction, and its script objects never own the engine object.
template <class C, class... B> Sapline::class_registrar<C> receivedClass(const char* name)
{
    return Sapline::class_registrar<C>(name, nullptr, &Sapline::refuse_new, &Sapline::destroy_nothing, false,
                                       nullptr, Sapline::bases<B...>{});
}

// The cast that makes a new holder at every conversion, for the classes without a class wrapper (the
// mixins, the interfaces, the task).
template <class C> void registerPlainCast()
{
    Sapline::registration_type_cast(Sapline::class_id<C>(),
                                    Sapline::type_cast_ptr(new Sapline::extract_class_type_ptr<C>));
}
} // namespace Ostrel
