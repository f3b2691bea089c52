#pragma once

// What the pieces of the device share: the identity matrix, colour unpacking and the vertex layout of a
// flexible vertex format.

#include "Shims/D3D9/D3D9Internal.h"

namespace D3D9Detail
{
inline const D3DMATRIX Identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

inline void colourToFloats(D3DCOLOR colour, GLfloat* out)
{
    out[0] = static_cast<GLfloat>((colour >> 16) & 0xFF) / 255.f;
    out[1] = static_cast<GLfloat>((colour >> 8) & 0xFF) / 255.f;
    out[2] = static_cast<GLfloat>(colour & 0xFF) / 255.f;
    out[3] = static_cast<GLfloat>((colour >> 24) & 0xFF) / 255.f;
}

struct VertexLayout
{
    int positionSize = 0;
    UINT positionOffset = 0;
    bool hasNormal = false;
    UINT normalOffset = 0;
    bool hasDiffuse = false;
    UINT diffuseOffset = 0;
    int texCount = 0;
    UINT texOffset[8] = {};
    int texSize[8] = {};
    UINT size = 0;
};

// Where the attributes of a vertex of the format code sit, and the size of the vertex.
VertexLayout layoutOf(DWORD fvf);
} // namespace D3D9Detail
