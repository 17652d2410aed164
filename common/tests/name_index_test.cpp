// The name index against names picked to crowd one band of its slots under a known seed.
#include "tess/name_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tess/text_case.h"

namespace {

using tess::FirstNameIndex;
using tess::NameCase;
using tess::NameHash;

constexpr uint64_t kKnownSeed = 0x9E3779B97F4A7C15u;
constexpr std::size_t kNames = 2048;
constexpr std::size_t kSlots = 4096;  // what Reserve(kNames) makes: at most half full
constexpr std::size_t kBand = 32;

// Names whose hashes under the known seed all fall in the first kBand slots of a table of
// kSlots: what someone who knows the seed can write into an archive.
template <NameCase kCase>
std::vector<std::string> CrowdedNames() {
    std::vector<std::string> names;
    for (uint64_t i = 0; names.size() < kNames; ++i) {
        std::string name = "Data\\Crowd\\Obj_" + std::to_string(i) + ".IFF";
        if ((NameHash<kCase>(name, kKnownSeed) & (kSlots - 1)) < kBand) names.push_back(std::move(name));
    }
    return names;
}

std::string Swapped(std::string s) {
    for (char& c : s) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : tess::LowerAscii(c);
    return s;
}

template <NameCase kCase>
struct Built {
    std::vector<std::string> names;
    FirstNameIndex<kCase, uint32_t> index;
    explicit Built(FirstNameIndex<kCase, uint32_t> i) : names(CrowdedNames<kCase>()), index(std::move(i)) {
        EXPECT_TRUE(index.Reserve(names.size()));
        auto nameOf = [this](uint32_t v) { return std::string_view(names[v]); };
        for (uint32_t v = 0; v < names.size(); ++v) EXPECT_TRUE(index.Add(names[v], v, nameOf));
    }
    auto NameOf() const {
        return [this](uint32_t v) { return std::string_view(names[v]); };
    }
};

template <typename T>
class NameIndexCrowdTest : public ::testing::Test {};

struct ExactCase {
    static constexpr NameCase kCase = NameCase::Exact;
};
struct FoldedCase {
    static constexpr NameCase kCase = NameCase::Folded;
};
using Cases = ::testing::Types<ExactCase, FoldedCase>;
TYPED_TEST_SUITE(NameIndexCrowdTest, Cases);

// The fixture is what it claims: under the known seed adding these names walks the band
// over and over.
TYPED_TEST(NameIndexCrowdTest, NamesCrowdTheBandUnderTheKnownSeed) {
    Built<TypeParam::kCase> known{FirstNameIndex<TypeParam::kCase, uint32_t>(kKnownSeed)};
    EXPECT_GT(known.index.AddProbes(), kNames * kNames / 4);
}

TYPED_TEST(NameIndexCrowdTest, ProcessSeedKeepsAddingAndFindingBounded) {
    Built<TypeParam::kCase> built{FirstNameIndex<TypeParam::kCase, uint32_t>()};
    EXPECT_NE(built.index.Seed(), kKnownSeed);
    EXPECT_EQ(built.index.Size(), kNames);
    // About 1.5 slots a name at half full; crowded, a thousand.
    EXPECT_LE(built.index.AddProbes(), 8 * kNames);
    std::size_t findProbes = 0;
    for (uint32_t v = 0; v < kNames; ++v) {
        const std::string& name = built.names[v];
        EXPECT_EQ(built.index.Find(name, built.NameOf()), std::optional<uint32_t>(v)) << name;
        const std::optional<uint32_t> other = built.index.Find(Swapped(name), built.NameOf());
        if (TypeParam::kCase == NameCase::Folded)
            EXPECT_EQ(other, std::optional<uint32_t>(v)) << name;
        else
            EXPECT_EQ(other, std::nullopt) << name;
        EXPECT_EQ(built.index.Find(name + "x", built.NameOf()), std::nullopt) << name;
        findProbes += built.index.FindProbes(name, built.NameOf()) + built.index.FindProbes(name + "x", built.NameOf());
    }
    EXPECT_LE(findProbes, 8 * kNames);
    // A name added twice keeps its first value.
    built.names.push_back(built.names[5]);
    EXPECT_FALSE(built.index.Add(built.names.back(), kNames, built.NameOf()));
    EXPECT_EQ(built.index.Find(built.names[5], built.NameOf()), std::optional<uint32_t>(5));
}

TEST(NameIndexSeedTest, SeedIsTheSameThroughoutTheProcess) {
    EXPECT_EQ(tess::ProcessNameHashSeed(), tess::ProcessNameHashSeed());
    EXPECT_EQ(NameHash<NameCase::Folded>("Config\\VDU.cfg"), NameHash<NameCase::Folded>("config\\vdu.CFG"));
    EXPECT_EQ(NameHash<NameCase::Exact>("x"), NameHash<NameCase::Exact>("x", tess::ProcessNameHashSeed()));
}

}  // namespace

namespace {

// The hash of a name in its fixed-size field equals the hash of the name itself, whatever
// lies after its NUL, at every length up to a field with no NUL at all.
TEST(NameIndexSeedTest, FieldHashIsTheHashOfTheNameUpToItsNul) {
    constexpr std::size_t kField = 256;
    for (std::size_t length = 0; length <= kField; ++length) {
        char field[kField];
        for (std::size_t i = 0; i < kField; ++i) field[i] = static_cast<char>('A' + (i * 7 + length) % 26);
        if (length < kField) field[length] = '\0';
        const std::string_view name(field, length);
        for (uint64_t seed : {uint64_t{0}, kKnownSeed, tess::ProcessNameHashSeed()}) {
            std::size_t found = 0;
            EXPECT_EQ(tess::FieldNameHash<NameCase::Exact>(field, kField, seed, found), NameHash<NameCase::Exact>(name, seed))
                << length;
            EXPECT_EQ(found, length);
            EXPECT_EQ(tess::FieldNameHash<NameCase::Folded>(field, kField, seed, found),
                      NameHash<NameCase::Folded>(Swapped(std::string(name)), seed))
                << length;
        }
    }
    // Bytes of 0x80 and above are part of the name, never taken for its end.
    const char high[16] = {'\x80', '\xff', 'a', '\0', 'x', 'y'};
    std::size_t found = 0;
    EXPECT_EQ(tess::FieldNameHash<NameCase::Exact>(high, sizeof high, 1, found),
              NameHash<NameCase::Exact>(std::string_view(high, 3), 1));
    EXPECT_EQ(found, 3u);
}

}  // namespace
