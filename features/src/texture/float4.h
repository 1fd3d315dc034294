// Four 32-bit float lanes filtered together (four orientations or four
// wavelengths at once), as a compiler vector so that the loops compile to SSE.
#pragma once

namespace tarvex::Lumidor::Texture {

typedef float Float4 __attribute__((vector_size(16)));

inline Float4 splat(float value)
{
    return Float4{value, value, value, value};
}

}  // namespace tarvex::Lumidor::Texture
