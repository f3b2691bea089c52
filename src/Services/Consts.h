/*
 * Keeps one macro list of names and turns it into a class with a string member for each entry. The
 * member declarations here and the assignments in initialize both expand that list, so a new entry
 * gets its member and its text together. The object goes through a fixed sequence: createConsts
 * makes it, setServiceProvider gives it the provider, initialize fills the strings through that
 * provider, and destroyConsts ends it. Readers then use the members directly, with no lookup by
 * text. An entry must be unique and usable inside a C++ identifier, since it is pasted into a
 * member name.
 */
#pragma once

#include "Kernel/Core/ConstString.h"
#include "Kernel/Core/ServiceInterface.h"

namespace Ostrel
{
using Tolvex::const_string;

// The engine's fixed names, in member order. Each member is `c_` followed by its text.
// clang-format off
#define OSTREL_CONSTS_NAMES(X)                                                                               \
    /* File groups and locale */                                                                             \
    X(dir)                                                                                                   \
    X(pak)                                                                                                   \
    X(zip)                                                                                                   \
    X(memory)                                                                                                \
    X(eng)                                                                                                   \
    /* Prototype categories, prototype names and names of special objects */                                 \
    X(Main)                                                                                                  \
    X(Homeless)                                                                                              \
    X(Node)                                                                                                  \
    X(Game)                                                                                                  \
    X(Default)                                                                                               \
    X(Entity)                                                                                                \
    X(Arrow)                                                                                                 \
    X(Scene)                                                                                                 \
    /* Node types and movie layer types */                                                                   \
    X(Layer2D)                                                                                               \
    X(HotSpot)                                                                                               \
    X(HotSpotImage)                                                                                          \
    X(HotSpotShape)                                                                                          \
    X(Point)                                                                                                 \
    X(Window)                                                                                                \
    X(Image)                                                                                                 \
    X(Video)                                                                                                 \
    X(MovieInternalObject)                                                                                   \
    X(Sound)                                                                                                 \
    X(Movie)                                                                                                 \
    X(SubMovie)                                                                                              \
    /* User storage and a resource name */                                                                   \
    X(user)                                                                                                  \
    X(WhitePixel)                                                                                            \
    /* Resources */                                                                                          \
    X(Resource)                                                                                              \
    X(ResourceSound)                                                                                         \
    X(ResourceImageInAtlasDefault)                                                                           \
    X(ResourceImageInAtlasCombineRGBAndAlpha)                                                                \
    X(ResourceImageSolid)                                                                                    \
    X(ResourceImageDefault)                                                                                  \
    X(ResourceImageCombineRGBAndAlpha)                                                                       \
    X(ResourceImageDynamic)                                                                                  \
    X(ResourceHotspotImage)                                                                                  \
    X(ResourceImage)                                                                                         \
    X(ResourceAnimation)                                                                                     \
    X(ResourceInternalObject)                                                                                \
    X(ResourceMovie)                                                                                         \
    X(ResourceHIT)                                                                                           \
    X(ResourceVideo)                                                                                         \
    X(ResourceEmitterContainer)                                                                              \
    /* Further names and node types */                                                                       \
    X(CreateImage)                                                                                           \
    X(CreateTarget)                                                                                          \
    X(CreateTexture)                                                                                         \
    X(Sprite)                                                                                                \
    X(Animation)                                                                                             \
    X(Camera2D)                                                                                              \
    X(Camera3D)                                                                                              \
    X(TextField)                                                                                             \
    X(ConsoleFont)                                                                                           \
    X(SoundEmitter)                                                                                          \
    X(RigidBody2D)                                                                                           \
    X(WorldPhysObject)                                                                                       \
    X(NullTexture)                                                                                           \
    /* Material groups */                                                                                    \
    X(BlendSprite)                                                                                           \
    X(SolidSprite)                                                                                           \
    X(OnlyColor)                                                                                             \
    X(ExternalAlpha)                                                                                         \
    X(ExternalAlpha_OnlyColor)                                                                               \
    X(Debug)                                                                                                 \
    X(ParticleIntensive)                                                                                     \
    X(ParticleBlend)                                                                                         \
    X(Accumulator)                                                                                           \
    /* Movie layers and blending modes */                                                                    \
    X(ParticleEmitter)                                                                                       \
    X(LayerCamera2D)                                                                                         \
    X(MovieSlot)                                                                                             \
    X(MovieSocketImage)                                                                                      \
    X(MovieSocketShape)                                                                                      \
    X(MovieSceneEffect)                                                                                      \
    X(MovieText)                                                                                             \
    X(MovieNullObject)                                                                                       \
    X(MovieEvent)                                                                                            \
    X(BlendingModeAdd)                                                                                       \
    X(BlendingModeNormal)                                                                                    \
    /* Account settings keys */                                                                              \
    X(AccountEnumerator)                                                                                     \
    X(DefaultAccountID)                                                                                      \
    X(SelectAccountID)                                                                                       \
    X(Account)
// clang-format on

// The service "Consts": the engine's fixed names as interned strings, read directly by whoever needs a
// name (prototype categories, node and resource types, material groups, file groups). Every member is
// empty until `initialize`.
class Consts final : public ServiceInterface
{
public:
    // Has to be spelled out: the deleted copy constructor below counts as a declared constructor,
    // and that stops the compiler from supplying a default one. The new object has a null provider
    // and is not ready for readers yet.
    Consts() = default;
    // A copy would keep the strings of the moment it was made and miss a later initialize, so the
    // object is shared by pointer instead.
    Consts(const Consts&) = delete;
    Consts& operator=(const Consts&) = delete;
    // Destroys the string members in reverse order of the list. The provider is held as a plain
    // pointer and is left alone, so this object never ends the provider's life.
    ~Consts() = default;

    // Stores the pointer and does nothing else: no string is created here. It has to be called
    // before initialize, which hands the stored provider to the string helper for each name.
    // Setting another provider later does not refresh the members; they keep their strings until
    // initialize runs again.
    void setServiceProvider(ServiceProviderInterface* provider) override;
    // Gives back the pointer last set, which is null on an object fresh from createConsts.
    ServiceProviderInterface* getServiceProvider() const override;

    // Gives every member its text through the provider's "StringizeService"; a member that already has
    // it keeps its string.
    bool initialize();

// The semicolon belongs to the macro because the entries in the list are written without one. The
// entry is used only with the paste operator, which keeps the preprocessor from expanding it
// first, so a common word such as Debug still gives c_Debug where another header defines Debug as
// a macro.
#define OSTREL_CONSTS_MEMBER(name) const_string c_##name;
    // Expands to const_string c_dir; const_string c_pak; and so on down to c_Account. The members
    // cannot be const because initialize writes them through a reference, but other code should
    // treat them as read-only, since all readers share the same object. Their order follows the
    // list: inserting or moving an entry shifts the members behind it, so code that includes this
    // header has to be rebuilt with it.
    OSTREL_CONSTS_NAMES(OSTREL_CONSTS_MEMBER)
#undef OSTREL_CONSTS_MEMBER

private:
    // Not owned. It must stay valid at least until initialize has returned, because each name is
    // made through it.
    ServiceProviderInterface* m_serviceProvider = nullptr;
};

// Ties the class to the key "Consts", so that code can ask a provider for the service by type
// instead of repeating the key text. The key has to match the one the service is registered under.
OSTREL_SERVICE_KEY(Consts, "Consts");

// Returns false and allocates nothing when out is null. Otherwise it overwrites *out without
// looking at the old value, so a pointer still held there would be lost. The caller owns the
// result and still has to set the provider and call initialize.
bool createConsts(Consts** out);
// Ends an object made by createConsts; null is accepted and does nothing. The pointer is passed by
// value, so the caller's own copy is not cleared, and references to the members must not be used
// afterwards.
void destroyConsts(Consts* consts);
} // namespace Ostrel
