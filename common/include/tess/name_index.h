// A hash index from names to the first value added under each name, with or without
// regard to ASCII case. The names themselves stay with the caller: the index keeps a
// hash and a value a slot and asks the caller for a value's name to compare.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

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

namespace detail {

inline uint64_t MixNameWord(uint64_t h, uint64_t w) {
    h = (h ^ w) * 0xFF51AFD7ED558CCDu;
    return h ^ (h >> 32);
}

inline uint32_t FinishNameHash(uint64_t h, std::size_t size) {
    h = MixNameWord(h, size);
    const auto out = static_cast<uint32_t>(h ^ (h >> 29));
    return out == 0 ? 1 : out;  // 0 marks an empty slot
}

}  // namespace detail

// A hash of the name (of its folded form for NameCase::Folded) under a seed, eight bytes a
// step; never 0.
template <NameCase kCase>
inline uint32_t NameHash(std::string_view name, uint64_t seed) {
    uint64_t h = seed;
    for (std::size_t at = 0; at < name.size(); at += 8) {
        uint64_t w = 0;
        std::memcpy(&w, name.data() + at, name.size() - at < 8 ? name.size() - at : 8);
        if (kCase == NameCase::Folded) w = detail::LowerAscii8(w);
        h = detail::MixNameWord(h, w);
    }
    return detail::FinishNameHash(h, name.size());
}

// NameHash of the NUL-terminated name in a field of `size` bytes (the whole field when it
// holds no NUL), found in the same pass over the field; `length` gets the name's length.
// The field is read eight bytes at a time, so `size` is a multiple of 8.
template <NameCase kCase>
inline uint32_t FieldNameHash(const char* field, std::size_t size, uint64_t seed, std::size_t& length) {
    if constexpr (std::endian::native != std::endian::little) {
        length = strnlen(field, size);
        return NameHash<kCase>(std::string_view(field, length), seed);
    }
    uint64_t h = seed;
    for (std::size_t at = 0; at < size; at += 8) {
        uint64_t w;
        std::memcpy(&w, field + at, 8);
        const uint64_t zero = (w - 0x0101010101010101u) & ~w & 0x8080808080808080u;
        if (zero != 0) {
            const int bytes = std::countr_zero(zero) / 8;  // before the NUL
            length = at + static_cast<std::size_t>(bytes);
            if (bytes == 0) return detail::FinishNameHash(h, length);
            w &= ~uint64_t{0} >> (64 - 8 * bytes);
            if (kCase == NameCase::Folded) w = detail::LowerAscii8(w);
            return detail::FinishNameHash(detail::MixNameWord(h, w), length);
        }
        if (kCase == NameCase::Folded) w = detail::LowerAscii8(w);
        h = detail::MixNameWord(h, w);
    }
    length = size;
    return detail::FinishNameHash(h, size);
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
    FirstNameIndex(FirstNameIndex&& other) noexcept { *this = std::move(other); }
    FirstNameIndex& operator=(FirstNameIndex&& other) noexcept {
        seed_ = other.seed_;
        slots_ = std::move(other.slots_);
        size_ = std::exchange(other.size_, 0);
        used_ = std::exchange(other.used_, 0);
        probes_ = std::exchange(other.probes_, 0);
        return *this;
    }

    // The seed of this index's hashes: AddHashed takes NameHash<kCase>(name, Seed()).
    uint64_t Seed() const { return seed_; }

    // Makes room for `more` names beyond those held, so that adding them allocates
    // nothing. False, and the index unchanged, when that much memory cannot be had.
    bool Reserve(std::size_t more) {
        constexpr std::size_t kMaxSlots = std::size_t{1} << (sizeof(std::size_t) * 8 - 2);
        if (more > kMaxSlots / 2 - used_) return false;
        const std::size_t want = (used_ + more) * 2;  // at most half full
        if (want <= size_) return true;
        std::size_t size = 16;
        while (size < want) size *= 2;
        // Zeroed memory is an empty table; fresh from the system it needs no clearing.
        Slots grown(static_cast<Slot*>(std::calloc(size, sizeof(Slot))));
        if (!grown) return false;
        Slots old = std::move(slots_);
        const std::size_t oldSize = size_;
        slots_ = std::move(grown);
        size_ = size;
        for (std::size_t i = 0; i < oldSize; ++i)
            if (old[i].hash != 0) Place(old[i]);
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
        const std::size_t mask = size_ - 1;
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
        if (size_ != 0) __builtin_prefetch(&slots_[hash & (size_ - 1)], 1);
    }

    std::size_t Size() const { return used_; }

    void Clear() {
        slots_.reset();
        size_ = 0;
        used_ = 0;
        probes_ = 0;
    }

  private:
    // All bits zero is an empty slot.
    struct Slot {
        uint32_t hash;
        Value value;
    };
    static_assert(std::is_trivially_copyable_v<Value>, "slots are made by calloc and copied as bytes");
    struct Free {
        void operator()(Slot* p) const { std::free(p); }
    };
    using Slots = std::unique_ptr<Slot[], Free>;

    template <typename NameOf>
    std::optional<Value> Look(std::string_view name, NameOf& nameOf, std::size_t* probes) const {
        if (used_ == 0) return std::nullopt;
        const uint32_t hash = NameHash<kCase>(name, seed_);
        const std::size_t mask = size_ - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            if (probes) ++*probes;
            const Slot& s = slots_[i];
            if (s.hash == 0) return std::nullopt;
            if (s.hash == hash && SameName<kCase>(nameOf(s.value), name)) return s.value;
        }
    }

    void Place(const Slot& slot) {
        const std::size_t mask = size_ - 1;
        std::size_t i = slot.hash & mask;
        for (++probes_; slots_[i].hash != 0; ++probes_) i = (i + 1) & mask;
        slots_[i] = slot;
    }

    uint64_t seed_ = 0;
    Slots slots_;
    std::size_t size_ = 0;  // a power of two, or 0
    std::size_t used_ = 0;
    std::size_t probes_ = 0;
};

}  // namespace tess
