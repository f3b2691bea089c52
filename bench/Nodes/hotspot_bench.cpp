// Two costs of picking hot spots, each against what a user would write instead, in turns in one run:
//
//  - One picking pass of the mouse picker over 500 active hot spots of 8-point polygons in a 2D layer,
//    the cursor over the top one, against a loop of Boost.Geometry `intersects` of the same 500 world
//    polygons with the cursor point. With the picker's handle value on (the game's default) the top hot
//    spot hides the others, so the pass tests one of them; the second benchmark turns the handle value
//    off, which tests all 500 like the baseline.
//  - 1 000 000 `ResourceHIT::testRadius` calls on a mask of 256 x 256 against indexing the same level's
//    bytes directly (the level and its sizes chosen once, the centre clamped, shifted and compared).
//
// The mask (tools/make_hitmask.py) and its resource file (tools/make_metadata.py) are made in a fresh
// folder under $TMPDIR (else /tmp), removed at the end.

#include "BenchPlayer.h"
#include "Kernel/Core/ServiceCell.h"
#include "Kernel/Files/FileServiceInterface.h"
#include "NodeBenchManagers.h"
#include "NodeBenchServices.h"
#include "PackBenchFiles.h"
#include "Nodes/Arrow.h"
#include "Nodes/HotSpot.h"
#include "Nodes/Layer2D.h"
#include "Nodes/MousePickerSystem.h"
#include "Nodes/PlayerServiceInterface.h"
#include "Nodes/Scene.h"
#include "Resources/ResourceHIT.h"
#include "Support/BenchTempDir.h"
#include "Support/InTurns.h"

#include <benchmark/benchmark.h>

#include <boost/geometry/algorithms/intersects.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace Ostrel;
using namespace Ostrel::Bench;

namespace
{
constexpr int HotSpots = 500;
constexpr int Turns = 40;
constexpr int Passes = 100;
constexpr int Calls = 1000000;
constexpr uint32_t MaskSide = 256;

// A regular octagon of radius 15 around (0, 0).
Polygon octagon()
{
    Polygon polygon;
    for (int corner = 0; corner != 8; ++corner)
    {
        const double angle = corner * M_PI / 4.0;
        polygon.outer().push_back(gx::vec2f(float(15.0 * std::cos(angle)), float(15.0 * std::sin(angle))));
    }
    return polygon;
}

// Every service a picked hot spot and a compiled hit mask reach, the scene of hot spots and the mask.
class World
{
public:
    bool setUp()
    {
        if (m_temporary.path.empty() || !makeFiles_())
        {
            return false;
        }
        ServiceProviderInterface* provider = m_services.provider();
        if (!m_pack.open(provider, m_temporary.path))
        {
            return false;
        }
        provider->registerService("PlayerService", &m_player);
        if (!m_managers.open(provider))
        {
            return false;
        }
        m_managers.openCodecs("hit", "hitPick");
        m_managers.openResources();
        if (!m_managers.resources()->loadResource(str("pack"), str("masks.bin")))
        {
            return false;
        }
        m_mask = dynamic_cast<ResourceHIT*>(m_managers.resources()->getResourceReference(str("Mask")));
        if (m_mask == nullptr || m_mask->incrementReference() == 0)
        {
            m_mask = nullptr;
            return false;
        }
        return makeScene_();
    }

    ~World()
    {
        if (m_scene != nullptr)
        {
            m_scene->destroy();
        }
        if (m_arrow != nullptr)
        {
            m_arrow->destroy();
        }
        if (m_mask != nullptr)
        {
            m_mask->decrementReference();
        }
        m_managers.finalizeNodes();
        m_managers.closeResources();
        m_managers.closeCodecs();
        m_services.provider()->unregisterService("PlayerService");
        m_managers.close();
    }

    bool ready() const { return m_mask != nullptr && m_scene != nullptr && m_scene->isActivate(); }
    MousePickerSystem& picker() { return m_picker; }
    const std::vector<HotSpot*>& hotspots() const { return m_hotspots; }
    const ResourceHIT* mask() const { return m_mask; }

private:
    const_string str(const char* text) const { return Helper::stringizeString(m_services.provider(), text); }

    // The mask: a disc of coverage 255 on 0, in a 256 x 256 square; its resource file.
    bool makeFiles_() const
    {
        const std::string dir = m_temporary.path.string();
        std::string alpha(size_t(MaskSide) * MaskSide, '\0');
        for (uint32_t y = 0; y != MaskSide; ++y)
        {
            for (uint32_t x = 0; x != MaskSide; ++x)
            {
                const float dx = float(x) - 128.f;
                const float dy = float(y) - 128.f;
                alpha[size_t(y) * MaskSide + x] = dx * dx + dy * dy < 100.f * 100.f ? '\xff' : '\0';
            }
        }
        std::ofstream(m_temporary.path / "mask.alpha", std::ios::binary) << alpha;
        std::ofstream(m_temporary.path / "masks.json")
            << "{\"record\": \"Meta_DataBlock\", \"Name\": \"Masks\", \"Resources\": ["
               "{\"record\": \"Meta_ResourceHIT\", \"Name\": \"Mask\", \"Type\": \"ResourceHIT\", "
               "\"FilePath\": \"mask.hit\"}]}";
        const std::string tools = ENGINEHOST_SOURCE_DIR "/tools/";
        const std::string side = std::to_string(MaskSide);
        return std::system(("/usr/bin/python3 '" + tools + "make_hitmask.py' '" + dir + "/mask.alpha' " + side +
                            " " + side + " '" + dir + "/mask.hit' && /usr/bin/python3 '" + tools +
                            "make_metadata.py' file '" + dir + "/masks.json' -o '" + dir + "/masks.bin'")
                               .c_str()) == 0;
    }

    // 500 octagons on a grid in a 2D layer of an active scene, each pushed to the picker by its update;
    // the default arrow (radius 0, the point (0, 0)).
    bool makeScene_()
    {
        m_scene = dynamic_cast<Scene*>(m_managers.nodes()->createNode(str("Scene")));
        auto* layer = dynamic_cast<Layer2D*>(m_managers.nodes()->createNode(str("Layer2D")));
        m_arrow = dynamic_cast<Arrow*>(m_managers.nodes()->createNode(str("Arrow")));
        if (m_scene == nullptr || layer == nullptr || m_arrow == nullptr || !m_arrow->compile() ||
            !m_scene->addChildren(layer))
        {
            return false;
        }
        const Polygon shape = octagon();
        for (int index = 0; index != HotSpots; ++index)
        {
            auto* hotspot = dynamic_cast<HotSpot*>(m_managers.nodes()->createNode(str("HotSpot")));
            if (hotspot == nullptr)
            {
                return false;
            }
            hotspot->setPolygon(shape);
            hotspot->setLocalPosition(gx::vec3f(float(20 + (index % 25) * 40), float(20 + (index / 25) * 40), 0.f));
            layer->addChildren(hotspot);
            m_hotspots.push_back(hotspot);
        }
        m_picker.setArrow(m_arrow);
        if (!m_scene->enable())
        {
            return false;
        }
        m_picker.beginTrap();
        m_scene->update(0.f, 16.f);
        return true;
    }

    BenchTempDir m_temporary;
    Services m_services;
    PackFiles m_pack;
    MousePickerSystem m_picker{m_services.provider()};
    BenchPlayer m_player{&m_picker};
    NodeManagers m_managers;
    ResourceHIT* m_mask = nullptr;
    Scene* m_scene = nullptr;
    Arrow* m_arrow = nullptr;
    std::vector<HotSpot*> m_hotspots;
};

World* world()
{
    static std::unique_ptr<World> s_world = []
    {
        auto made = std::make_unique<World>();
        if (!made->setUp())
        {
            std::fprintf(stderr, "hotspot_bench: the mask or the hot spots could not be made\n");
        }
        return made;
    }();
    return s_world->ready() ? s_world.get() : nullptr;
}

// The picker's pass at the top hot spot's centre against `intersects` of every world polygon with it.
void pickingPass(benchmark::State& state, bool handleValue)
{
    World* w = world();
    if (w == nullptr)
    {
        state.SkipWithError("no hot spots");
        return;
    }
    MousePickerSystem& picker = w->picker();
    picker.setHandleValue(handleValue);
    const gx::vec3f top = w->hotspots().back()->getWorldPosition();
    const gx::vec2f cursor(top.x, top.y);
    std::vector<Polygon> worlds;
    for (HotSpot* hotspot : w->hotspots())
    {
        Polygon mapped;
        polygonTransform(mapped, hotspot->getPolygon(), hotspot->getWorldMatrix());
        worlds.push_back(std::move(mapped));
    }
    picker.update(cursor);
    TurnBests bests;
    int hits = 0;
    for (auto _ : state)
    {
        timeInTurns(
            state, Turns, bests,
            [&]
            {
                for (int pass = 0; pass != Passes; ++pass)
                {
                    picker.update(cursor);
                }
            },
            [&]
            {
                for (int pass = 0; pass != Passes; ++pass)
                {
                    hits = 0;
                    for (const Polygon& polygon : worlds)
                    {
                        hits += boost::geometry::intersects(polygon, cursor) ? 1 : 0;
                    }
                    benchmark::DoNotOptimize(hits);
                }
            });
    }
    TVectorPickerTraps picked;
    picker.pickTrap(cursor, picked);
    state.counters["picked"] = static_cast<double>(picked.size());
    state.counters["hits"] = hits;
    bests.report(state, "us", 1e6 / Passes);
    picker.setHandleValue(true);
}

void BM_PickingPassOf500HotSpotsAgainstBoostIntersects(benchmark::State& state)
{
    pickingPass(state, true);
}

void BM_PickingPassTestingAll500AgainstBoostIntersects(benchmark::State& state)
{
    pickingPass(state, false);
}

// Centres spread over the mask and a little beyond, radii of one arrow (3: level 1).
void BM_MillionRadiusTestsAgainstDirectIndexing(benchmark::State& state)
{
    World* w = world();
    if (w == nullptr)
    {
        state.SkipWithError("no mask");
        return;
    }
    const ResourceHIT* mask = w->mask();
    std::vector<gx::vec2f> centres(4096);
    uint32_t seed = 12345u;
    for (gx::vec2f& centre : centres)
    {
        seed = seed * 1664525u + 1013904223u;
        centre.x = float(seed >> 8) / float(1u << 24) * 260.f - 2.f;
        seed = seed * 1664525u + 1013904223u;
        centre.y = float(seed >> 8) / float(1u << 24) * 260.f - 2.f;
    }
    const float radius = 3.f;
    const float alphaTest = 0.5f;
    // What a user would index: level 1 of the buffer, its sizes and the threshold, found once.
    const uint32_t level = 1;
    const uint32_t width = mask->getWidth();
    const uint32_t height = mask->getHeight();
    const unsigned char* bytes = mask->getBuffer() + size_t(width) * height;
    const uint32_t levelWidth = width >> level;
    const uint32_t levelHeight = height >> level;
    const auto threshold = static_cast<unsigned char>(alphaTest * 255.f);
    TurnBests bests;
    int oursHits = 0;
    int theirHits = 0;
    for (auto _ : state)
    {
        timeInTurns(
            state, 5, bests,
            [&]
            {
                oursHits = 0;
                for (int call = 0; call != Calls; ++call)
                {
                    oursHits += mask->testRadius(centres[call & 4095], radius, alphaTest) ? 1 : 0;
                }
                benchmark::DoNotOptimize(oursHits);
            },
            [&]
            {
                theirHits = 0;
                for (int call = 0; call != Calls; ++call)
                {
                    const gx::vec2f& centre = centres[call & 4095];
                    if (-radius > centre.x || -radius > centre.y || centre.x > radius + float(width) ||
                        centre.y > radius + float(height))
                    {
                        continue;
                    }
                    uint32_t x = uint32_t(std::clamp(centre.x, 0.f, float(width))) >> level;
                    uint32_t y = uint32_t(std::clamp(centre.y, 0.f, float(height))) >> level;
                    x = std::min(x, levelWidth - 1);
                    y = std::min(y, levelHeight - 1);
                    theirHits += threshold < bytes[size_t(y) * levelWidth + x] ? 1 : 0;
                }
                benchmark::DoNotOptimize(theirHits);
            });
    }
    state.counters["hits"] = oursHits;
    state.counters["same_hits"] = oursHits == theirHits ? 1 : 0;
    bests.report(state, "ns", 1e9 / Calls);
}
} // namespace

BENCHMARK(BM_PickingPassOf500HotSpotsAgainstBoostIntersects)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickingPassTestingAll500AgainstBoostIntersects)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MillionRadiusTestsAgainstDirectIndexing)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
