#pragma once

#include <cstddef>

// Counts heap allocations made by the calling thread while a scope is open. The test binary replaces
// the global operator new, so anything that allocates on that thread is seen.
namespace Testing
{
class AllocationScope
{
public:
    AllocationScope();
    ~AllocationScope();
    std::size_t count() const;

private:
    std::size_t start;
};
} // namespace Testing
