#pragma once

#include "Kernel/Core/FactoryPool.h"
#include "Movie/MovieFramePack.h"
#include "Movie/MovieKeyFrameServiceInterface.h"

#include <cstdint>

namespace Quorbin
{
class Meta_KeyFramesPack;
}

namespace Ostrel
{
// The key-frame service: reads a key-frame file through "LoaderService" into a new pack from its pool
// (blocks of 32 that are kept for reuse) at every request.
//
// Sizes a file gives are bounded before anything is sized by them: at most MaxLayerIndex layers and
// MaxPackFrames frames in a pack (repeat counts included), and every key-frame list and time remap must
// name a layer of the pack; a file past a bound is refused whole.
class MovieKeyFrameManager final : public ServiceBase<MovieKeyFrameServiceInterface>
{
public:
    static constexpr uint32_t MaxLayerIndex = 65535;
    static constexpr uint64_t MaxPackFrames = uint64_t(1) << 22;

    MovieKeyFrameManager() = default;
    ~MovieKeyFrameManager() = default;

    MovieFramePackInterface* getMovieFramePak(const const_string& pak, const const_string& path) override;

    // The packs made that have not come back yet.
    uint32_t countFramePacks() const { return m_factoryFramePack.getCountObject(); }

private:
    MovieFramePack* loadFramePack_(const const_string& pak, const const_string& path);
    // Whether the layer count and the layer indexes of the record stay within the bounds; logs the first
    // one passed.
    bool checkBounds_(const Quorbin::Meta_KeyFramesPack& record, const const_string& path) const;
    // Builds the pack from the record; false, logged, when its frames pass the bound (each key frame's
    // repeat count is checked before its frames are added).
    bool fillFramePack_(MovieFramePack& pack, const Quorbin::Meta_KeyFramesPack& record,
                        const const_string& path) const;

    FactoryPool<MovieFramePack, 32> m_factoryFramePack;
};

// Makes the service with no provider; false for a null out.
bool createMovieKeyFrameManager(MovieKeyFrameServiceInterface** out);
// Frees the service with every block of its pool; every pack must have come back before. Ignores null.
void destroyMovieKeyFrameManager(MovieKeyFrameServiceInterface* service);
} // namespace Ostrel
