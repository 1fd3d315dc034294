#include "kernel_variant.h"

namespace tarvex::Lumidor::SIFT {

bool kernelVariantAvailable(KernelVariant variant)
{
    switch (variant) {
    case KernelVariant::Plain:
        return true;
    case KernelVariant::Avx2:
#ifdef TX_SIFT_HAS_AVX2
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
#else
        return false;
#endif
    }
    return false;
}

KernelVariant fastestKernelVariant()
{
    static const KernelVariant fastest =
        kernelVariantAvailable(KernelVariant::Avx2) ? KernelVariant::Avx2 : KernelVariant::Plain;
    return fastest;
}

}  // namespace tarvex::Lumidor::SIFT
