// A hash index from names to the first value added under each name, with or without
// regard to ASCII case. The names themselves stay with the caller: the index keeps a
// hash and a value a slot and asks the caller for a value's name to compare.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "tess/text_case.h"

namespace tess {

enum class NameCase { Exact, Folded };

template <NameCase kCase>
constexpr uint32_t NameHash(std::string_view name) {
    uint32_t h = 2166136261u;  // FNV-1a
    for (char c : name) {
        h ^= static_cast<unsigned char>(kCase == NameCase::Folded ? LowerAscii(c) : c);
        h *= 16777619u;
    }
    return h == 0 ? 1 : h;  // 0 marks an empty slot
}

template <NameCase kCase>
constexpr bool SameName(std::string_view a, std::string_view b) {
    return kCase == NameCase::Folded ? EqualNoCase(a, b) : a == b;
}

template <NameCase kCase, typename Value>
class FirstNameIndex {
  public:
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
        if (!Reserve(1)) return false;
        const uint32_t hash = NameHash<kCase>(name);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot& s = slots_[i];
            if (s.hash == 0) {
                s = Slot{hash, value};
                ++used_;
                return true;
            }
            if (s.hash == hash && SameName<kCase>(nameOf(s.value), name)) return false;
        }
    }

    template <typename NameOf>
    std::optional<Value> Find(std::string_view name, NameOf&& nameOf) const {
        if (used_ == 0) return std::nullopt;
        const uint32_t hash = NameHash<kCase>(name);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& s = slots_[i];
            if (s.hash == 0) return std::nullopt;
            if (s.hash == hash && SameName<kCase>(nameOf(s.value), name)) return s.value;
        }
    }

    std::size_t Size() const { return used_; }

    void Clear() {
        std::vector<Slot>().swap(slots_);
        used_ = 0;
    }

  private:
    struct Slot {
        uint32_t hash = 0;
        Value value{};
    };

    void Place(const Slot& slot) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = slot.hash & mask;
        while (slots_[i].hash != 0) i = (i + 1) & mask;
        slots_[i] = slot;
    }

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

}  // namespace tess
