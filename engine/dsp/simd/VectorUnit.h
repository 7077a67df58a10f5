#pragma once

#include <type_traits>

namespace Studio
{
// The vector units a kernel is cloned for: plain is the SSE2 every x86-64 processor has (or the
// portable code elsewhere). Each clone gives the same bits as the plain one: the engine is built
// without fused multiply-adds, so every clone rounds as the plain code does.
enum class VectorUnit { plain, avx2, avx512 };

// The widest this processor has.
inline VectorUnit widestVectorUnit() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports ("avx512f"))
        return VectorUnit::avx512;
    if (__builtin_cpu_supports ("avx2"))
        return VectorUnit::avx2;
#endif
    return VectorUnit::plain;
}

// The unit the engine's clones run on: the widest, looked up once, on first use.
inline VectorUnit engineVectorUnit() noexcept
{
    static const VectorUnit unit = widestVectorUnit();
    return unit;
}

// The unit a clone is built for, as a type: a kernel takes it as its argument and may shape its
// work by it at compile time (unit.value).
template <VectorUnit unit>
using ForUnit = std::integral_constant<VectorUnit, unit>;

// Each clone is the kernel inlined into a function built for its unit, where the compiler
// vectorizes it for that unit. Kernels are small lambdas marked always_inline, capturing by value
// (so that nothing they hold can alias what they write); the functions they call in their loops
// must be always_inline too, since the compiler inlines nothing else into an always_inline function
// before it is itself inlined.
namespace clones
{
template <typename Kernel>
decltype (auto) plain (Kernel kernel) { return kernel (ForUnit<VectorUnit::plain> {}); }

#if defined(__x86_64__) || defined(__i386__)
template <typename Kernel>
__attribute__ ((target ("avx2"))) decltype (auto) avx2 (Kernel kernel) { return kernel (ForUnit<VectorUnit::avx2> {}); }

template <typename Kernel>
__attribute__ ((target ("avx512f"))) decltype (auto) avx512 (Kernel kernel) { return kernel (ForUnit<VectorUnit::avx512> {}); }
#endif
} // namespace clones

// Runs the kernel's clone for `unit`, which the processor must have: the engine passes
// engineVectorUnit(), the tests every unit the processor has, to compare the clones.
//     runClone (unit, [=] (auto unit) __attribute__ ((always_inline)) { fill<unit.value> (from, n, to); });
template <typename Kernel>
decltype (auto) runClone (VectorUnit unit, Kernel kernel)
{
#if defined(__x86_64__) || defined(__i386__)
    if (unit == VectorUnit::avx512)
        return clones::avx512 (kernel);
    if (unit == VectorUnit::avx2)
        return clones::avx2 (kernel);
#endif
    return clones::plain (kernel);
}
} // namespace Studio
