// The vector types of the feature library's pixel and descriptor loops: the
// compiler's vector extension, so that one source compiles to SSE here and to
// wider units where the compiler may use them. Each lane performs the same
// float operations in the same order as a scalar would, so results do not
// depend on the vector width.
#pragma once

namespace tarvex::Lumidor {

// Four floats, four 32-bit integers (masks of comparisons, truncated values).
typedef float Float4 __attribute__((vector_size(4 * sizeof(float))));
typedef int Int4 __attribute__((vector_size(4 * sizeof(int))));

// Sixteen floats at any float address (only a float's alignment is assumed).
typedef float Float16 __attribute__((vector_size(16 * sizeof(float)), aligned(4)));

// Every lane set to value.
inline Float4 splat(float value)
{
    return Float4{value, value, value, value};
}

}  // namespace tarvex::Lumidor
