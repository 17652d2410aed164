// A hash index from names to the first value added under each name, with or without
// regard to ASCII case. The names themselves stay with the caller: the index keeps a
// hash and a value a slot and asks the caller for a value's name to compare.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "tess/text_case.h"

namespace tess {

enum class NameCase { Exact, Folded };

namespace detail {

// Eight bytes with their ASCII capitals made small; other bytes, 0x80 and above among
// them, unchanged.
inline uint64_t LowerAscii8(uint64_t w) {
    constexpr uint64_t kHigh = 0x8080808080808080u;
    const uint64_t t = w & 0x7F7F7F7F7F7F7F7Fu;
    const uint64_t atLeastA = t + 0x3F3F3F3F3F3F3F3Fu;  // high bit set from 'A' on
    const uint64_t pastZ = t + 0x2525252525252525u;     // high bit set after 'Z'
    return w | ((atLeastA & ~pastZ & ~w & kHigh) >> 2);
}

}  // namespace detail

// The seed of this process's name hashes, chosen at random at its first use: names cannot
// be picked beforehand to crowd one band of an index's slots.
uint64_t ProcessNameHashSeed();

// A hash of the name (of its folded form for NameCase::Folded) under a seed, eight bytes a
// step; never 0.
template <NameCase kCase>
inline uint32_t NameHash(std::string_view name, uint64_t seed) {
    uint64_t h = seed ^ name.size();
    std::size_t at = 0;
    for (;; at += 8) {
        uint64_t w = 0;
        const std::size_t n = name.size() - at < 8 ? name.size() - at : 8;
        if (n == 0) break;
        std::memcpy(&w, name.data() + at, n);
        if (kCase == NameCase::Folded) w = detail::LowerAscii8(w);
        h = (h ^ w) * 0xFF51AFD7ED558CCDu;
        h ^= h >> 32;
        if (n < 8) break;
    }
    const auto out = static_cast<uint32_t>(h ^ (h >> 29));
    return out == 0 ? 1 : out;  // 0 marks an empty slot
}

// The same under the process's seed: what a FirstNameIndex made without a seed uses.
template <NameCase kCase>
inline uint32_t NameHash(std::string_view name) {
    return NameHash<kCase>(name, ProcessNameHashSeed());
}

template <NameCase kCase>
constexpr bool SameName(std::string_view a, std::string_view b) {
    return kCase == NameCase::Folded ? EqualNoCase(a, b) : a == b;
}

template <NameCase kCase, typename Value>
class FirstNameIndex {
  public:
    FirstNameIndex() : seed_(ProcessNameHashSeed()) {}
    // An index under a seed of the caller's (tests of crowded names).
    explicit FirstNameIndex(uint64_t seed) : seed_(seed) {}

    // The seed of this index's hashes: AddHashed takes NameHash<kCase>(name, Seed()).
    uint64_t Seed() const { return seed_; }

    // Makes room for `more` names beyond those held, so that adding them allocates
    // nothing. False, and the index unchanged, when that much memory cannot be had.
    bool Reserve(std::size_t more) {
        constexpr std::size_t kMaxSlots = std::size_t{1} << (sizeof(std::size_t) * 8 - 2);
        if (more > kMaxSlots / 2 - used_) return false;
        const std::size_t want = (used_ + more) * 2;  // at most half full
        if (want <= slots_.size()) return true;
        std::size_t size = 16;
        while (size < want) size *= 2;
        std::vector<Slot> old;
        try {
            old.resize(size);
        } catch (const std::bad_alloc&) {
            return false;
        } catch (const std::length_error&) {
            return false;
        }
        old.swap(slots_);
        for (const Slot& s : old)
            if (s.hash != 0) Place(s);
        return true;
    }

    // Adds the value under its name unless the name is held already (the first one
    // stays); `nameOf(value)` gives a held value's name. True when added; false also when
    // no room could be made (Reserve first to know).
    template <typename NameOf>
    bool Add(std::string_view name, Value value, NameOf&& nameOf) {
        return AddHashed(NameHash<kCase>(name, seed_), value, nameOf);
    }

    // The same with the name's NameHash under Seed() given; the value's name is asked for
    // only when another name of that hash is held.
    template <typename NameOf>
    bool AddHashed(uint32_t hash, Value value, NameOf&& nameOf) {
        if (!Reserve(1)) return false;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            ++probes_;
            Slot& s = slots_[i];
            if (s.hash == 0) {
                s = Slot{hash, value};
                ++used_;
                return true;
            }
            if (s.hash == hash && SameName<kCase>(nameOf(s.value), nameOf(value))) return false;
        }
    }

    template <typename NameOf>
    std::optional<Value> Find(std::string_view name, NameOf&& nameOf) const {
        return Look(name, nameOf, nullptr);
    }

    // The slots a Find of the name visits.
    template <typename NameOf>
    std::size_t FindProbes(std::string_view name, NameOf&& nameOf) const {
        std::size_t probes = 0;
        Look(name, nameOf, &probes);
        return probes;
    }

    // The slots visited placing names since the index was made or cleared, growth included:
    // a bound on it is a bound on the work of adding.
    std::size_t AddProbes() const { return probes_; }

    // Asks the cache for the slot where a name of that hash is looked for first; adding
    // many names is bound by these fetches otherwise.
    void Prefetch(uint32_t hash) const {
        if (!slots_.empty()) __builtin_prefetch(&slots_[hash & (slots_.size() - 1)], 1);
    }

    std::size_t Size() const { return used_; }

    void Clear() {
        std::vector<Slot>().swap(slots_);
        used_ = 0;
        probes_ = 0;
    }

  private:
    struct Slot {
        uint32_t hash = 0;
        Value value{};
    };

    template <typename NameOf>
    std::optional<Value> Look(std::string_view name, NameOf& nameOf, std::size_t* probes) const {
        if (used_ == 0) return std::nullopt;
        const uint32_t hash = NameHash<kCase>(name, seed_);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            if (probes) ++*probes;
            const Slot& s = slots_[i];
            if (s.hash == 0) return std::nullopt;
            if (s.hash == hash && SameName<kCase>(nameOf(s.value), name)) return s.value;
        }
    }

    void Place(const Slot& slot) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = slot.hash & mask;
        for (++probes_; slots_[i].hash != 0; ++probes_) i = (i + 1) & mask;
        slots_[i] = slot;
    }

    uint64_t seed_;
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
    std::size_t probes_ = 0;
};

}  // namespace tess
