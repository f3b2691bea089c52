/*
 * Keeps a registry of named material groups, each expanded from one template record into the eight
 * variants that differ in addressing and filter. Creating, finding and removing a group go through
 * one binary search over a sorted vector, which must stay sorted and free of duplicate names. The
 * built-in groups exist only after initialize has run, and finalize frees whatever is still
 * registered. Pointers handed out by a look-up belong to the manager and end with their group.
 */
#include "Kernel/Log/Logger.h"
#include "Services/RenderMaterialServiceInterface.h"
#include "Kernel/Text/StringizeService.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

namespace Ostrel
{
namespace
{
// The groups by name, sorted in const_string order so that a look-up is a binary search.
class RenderMaterialManager final : public ServiceBase<RenderMaterialServiceInterface>
{
public:
    ~RenderMaterialManager() { finalize(); }

    bool initialize() override;
    void finalize() override;
    const RenderMaterial* findMaterial(uint32_t value) const override;
    const RenderMaterialGroup* getMaterialGroup(const const_string& name) const override;
    bool createMaterialGroup(const const_string& name, const RenderMaterial& material) override;
    void removeMaterialGroup(const const_string& name) override;

private:
    // Owns nothing by itself: the vector may copy or shift entries freely, and only finalize and
    // removeMaterialGroup delete the group. Because the group is a separate allocation, its
    // materials keep their addresses when entries move, which matters as materials are compared by
    // address.
    struct Entry
    {
        const_string name;
        RenderMaterialGroup* group;
    };
    using Entries = std::vector<Entry>;

    // The first entry whose name is not below the key; `found` tells whether it is the key's.
    Entries::const_iterator find_(const const_string& name, bool& found) const;

    Entries m_groups;
};

RenderMaterialManager::Entries::const_iterator RenderMaterialManager::find_(const const_string& name,
                                                                            bool& found) const
{
    auto it = std::lower_bound(m_groups.begin(), m_groups.end(), name,
                               [](const Entry& entry, const const_string& key) { return entry.name < key; });
    // lower_bound already ensures that the entry is not below the key, so if the key is not below
    // the entry either, the names are equal. The end test must come first, as an empty list or a
    // key above all others gives no entry to read.
    found = it != m_groups.end() && !(name < it->name);
    return it;
}

bool RenderMaterialManager::initialize()
{
    // Every template starts from the record's defaults: both stages clamp, filter linearly, take the
    // texture and the diffuse colour as arguments and read uv; stage 1 is off; blending with source
    // alpha and one minus source alpha; no depth writes.
    auto make = [](ETextureOp colorOp, ETextureOp alphaOp, bool alphaTest, bool alphaBlend)
    {
        RenderMaterial material;
        material.textureStage[0].colorOp = colorOp;
        material.textureStage[0].alphaOp = alphaOp;
        material.alphaTestEnable = alphaTest;
        material.alphaBlendEnable = alphaBlend;
        return material;
    };
    // Takes its record by value, so the template passed in stays unchanged. Stage 0 is to yield
    // the diffuse alpha, then stage 1 passes the colour through and multiplies that alpha by its
    // own texture's, read through uv2: 0.5 diffuse and 0.5 texture give 0.25.
    auto externalAlpha = [](RenderMaterial material)
    {
        material.textureStage[0].alphaArg1 = TARG_DIFFUSE;
        RenderTextureStage& stage = material.textureStage[1];
        stage.colorOp = TOP_SELECTARG1;
        stage.colorArg1 = TARG_CURRENT;
        stage.alphaOp = TOP_MODULATE;
        stage.alphaArg1 = TARG_TEXTURE;
        stage.alphaArg2 = TARG_CURRENT;
        stage.texCoordIndex = 1;
        return material;
    };

    RenderMaterial externalAlphaOnlyColor = externalAlpha(make(TOP_SELECTARG1, TOP_SELECTARG1, true, true));
    // With TOP_SELECTARG1 as the colour operation, this makes the colour purely diffuse; the
    // texture then contributes only alpha, through stage 1.
    externalAlphaOnlyColor.textureStage[0].colorArg1 = TARG_DIFFUSE;
    RenderMaterial particleIntensive = make(TOP_MODULATE, TOP_MODULATE, true, true);
    // A destination factor of one keeps the full background, so the particles add light to it
    // instead of covering it.
    particleIntensive.blendDst = BF_ONE;

    const std::pair<const char*, RenderMaterial> groups[] = {
        {"BlendSprite", make(TOP_MODULATE, TOP_MODULATE, true, true)},
        {"SolidSprite", make(TOP_MODULATE, TOP_MODULATE, false, false)},
        {"Accumulator", make(TOP_SELECTARG1, TOP_MODULATE, true, true)},
        {"ExternalAlpha", externalAlpha(make(TOP_MODULATE, TOP_SELECTARG1, true, true))},
        {"ExternalAlpha_OnlyColor", externalAlphaOnlyColor},
        {"OnlyColor", make(TOP_SELECTARG2, TOP_MODULATE, true, true)},
        {"Debug", make(TOP_SELECTARG2, TOP_SELECTARG2, false, false)},
        {"ParticleIntensive", particleIntensive},
        {"ParticleBlend", make(TOP_MODULATE, TOP_MODULATE, true, true)},
    };
    for (const auto& [name, material] : groups)
    {
        createMaterialGroup(Helper::stringizeString(m_serviceProvider, name), material);
    }
    return true;
}

void RenderMaterialManager::finalize()
{
    for (Entry& entry : m_groups)
    {
        delete entry.group;
    }
    // Emptying the list leaves no dangling pointers, so the destructor can run finalize again
    // after an explicit call.
    m_groups.clear();
}

const RenderMaterial* RenderMaterialManager::findMaterial(uint32_t) const
{
    return nullptr;
}

const RenderMaterialGroup* RenderMaterialManager::getMaterialGroup(const const_string& name) const
{
    bool found = false;
    auto it = find_(name, found);
    if (!found)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("RenderEngine::getMaterialGroup: not exsist RenderMaterial '%s'", name.c_str());
        return nullptr;
    }
    return it->group;
}

bool RenderMaterialManager::createMaterialGroup(const const_string& name, const RenderMaterial& material)
{
    bool found = false;
    auto it = find_(name, found);
    if (found)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("RenderEngine::createMaterialGroup: MaterialGroup '%s' is already created!", name.c_str());
        return false;
    }
    auto* group = new (std::nothrow) RenderMaterialGroup;
    if (group == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("RenderEngine::createMaterialGroup: out of memory for '%s'", name.c_str());
        return false;
    }
    // Both stages get the same addressing and filter, replacing those of the template. For k = 5,
    // bit 0 is set and bit 1 is not, so U wraps, V clamps and the filter is anisotropic.
    for (uint32_t k = 0; k != MaterialGroupSize; ++k)
    {
        RenderMaterial& entry = group->group[k];
        entry = material;
        for (RenderTextureStage& stage : entry.textureStage)
        {
            stage.addressU = (k & 1) != 0 ? TAM_WRAP : TAM_CLAMP;
            stage.addressV = (k & 2) != 0 ? TAM_WRAP : TAM_CLAMP;
            stage.filter = k < 4 ? TF_LINEAR : TF_ANISOTROPIC;
        }
    }
    // The position from find_ still holds because the list has not changed since; inserting there
    // keeps the order.
    m_groups.insert(m_groups.begin() + (it - m_groups.cbegin()), Entry{name, group});
    return true;
}

void RenderMaterialManager::removeMaterialGroup(const const_string& name)
{
    bool found = false;
    auto it = find_(name, found);
    if (!found)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("RenderEngine::removeMaterialGroup: not exsist RenderMaterial '%s'", name.c_str());
        return;
    }
    // The entry holds the manager's only pointer to the group, so the delete comes before the
    // erase. Materials obtained from this group must no longer be in use.
    delete it->group;
    m_groups.erase(it);
}
} // namespace

// The caller owns the result, must call initialize to get the built-in groups, and releases it
// through destroyRenderMaterialManager.
bool createRenderMaterialManager(RenderMaterialServiceInterface** out)
{
    if (out == nullptr)
    {
        return false;
    }
    *out = new RenderMaterialManager();
    return true;
}

void destroyRenderMaterialManager(RenderMaterialServiceInterface* service)
{
    // The downcast is unchecked, so the service must come from createRenderMaterialManager; null
    // is harmless.
    delete static_cast<RenderMaterialManager*>(service);
}
} // namespace Ostrel
