#pragma once

#include <QHashFunctions>

#include <cstddef>
#include <optional>

/// Hashing helpers shared by the row records: every field takes part, a NULL field
/// hashes differently from any value.
namespace record_hash {

template <typename T>
size_t field(const T &value, size_t seed)
{
    return qHash(value, seed);
}

template <typename T>
size_t field(const std::optional<T> &value, size_t seed)
{
    return value ? qHash(*value, seed) : seed ^ size_t(0x5bd1e995);
}

template <typename... Fields>
size_t combine(size_t seed, const Fields &...fields)
{
    size_t result = seed;
    ((result ^= field(fields, seed) + size_t(0x9e3779b9) + (result << 6) + (result >> 2)), ...);
    return result;
}

} // namespace record_hash
