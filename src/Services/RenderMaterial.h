#pragma once

#include "System/RenderSystemInterface.h"

#include <cstdint>

namespace Ostrel
{
// The fixed-function state of one texture stage.
struct RenderTextureStage
{
    ETextureAddressMode addressU = TAM_CLAMP;
    ETextureAddressMode addressV = TAM_CLAMP;
    ETextureFilter filter = TF_LINEAR;
    ETextureOp colorOp = TOP_DISABLE;
    ETextureArgument colorArg1 = TARG_TEXTURE;
    ETextureArgument colorArg2 = TARG_DIFFUSE;
    ETextureOp alphaOp = TOP_DISABLE;
    ETextureArgument alphaArg1 = TARG_TEXTURE;
    ETextureArgument alphaArg2 = TARG_DIFFUSE;
    // Which coordinate set of the vertex the stage reads: 0 uv, 1 uv2.
    uint32_t texCoordIndex = 0;
};

constexpr uint32_t MaxTextureStages = 2;

// The complete render state of one draw. The render service compares materials by address: two records
// with equal values are still two materials.
struct RenderMaterial
{
    RenderTextureStage textureStage[MaxTextureStages];
    EBlendFactor blendSrc = BF_SOURCE_ALPHA;
    EBlendFactor blendDst = BF_ONE_MINUS_SOURCE_ALPHA;
    bool depthBufferWriteEnable = false;
    bool alphaTestEnable = false;
    bool alphaBlendEnable = false;
};

constexpr uint32_t MaterialGroupSize = 8;

// Eight materials made from one template: material k wraps along U when k is odd, along V when k & 2,
// and filters anisotropically from k = 4 on. A node whose image wraps (wrapU, wrapV) takes material
// wrapU + 2 * wrapV.
struct RenderMaterialGroup
{
    RenderMaterial group[MaterialGroupSize];

    const RenderMaterial* getMaterial(uint32_t index) const
    {
        return index < MaterialGroupSize ? &group[index] : nullptr;
    }
};
} // namespace Ostrel
