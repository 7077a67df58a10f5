#pragma once

namespace Studio
{
// The vector units a loop may be cloned for; each clone gives the same bits as the plain one. The
// files holding such clones are built without fused multiply-adds, so that every clone rounds as
// the plain code does.
enum class VectorUnit { plain, avx2, avx512 };

// The widest this processor has.
inline VectorUnit widestVectorUnit() noexcept
{
    __builtin_cpu_init();
    if (__builtin_cpu_supports ("avx512f"))
        return VectorUnit::avx512;
    if (__builtin_cpu_supports ("avx2"))
        return VectorUnit::avx2;
    return VectorUnit::plain;
}
} // namespace Studio
