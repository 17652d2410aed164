// Archive look-up and registration, side by side: the extension's registry and the
// plug-in's reader against a hash map of the names built the plain way, and registration
// through tess_1.cfg against reading the directory from the file. Rows with "budget" in
// their name measure against a fixed time in place of a reference.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "archives.h"
#include "host/addresses.h"
#include "hostsim/sim_host.h"
#include "side_by_side.h"
#include "support/archive_writer.h"
#include "support/startup_state.h"
#include "tess/text_case.h"
#include "vkr/tre_archive.h"

namespace {

using tess::testing::ArchiveWriter;

// Builds a member name from the archive and member numbers: archive 3, member 42 gives
// "Data\Set03\Object_000042.IFF". The upper-case letters and backslashes let the lowered copies
// made below exercise case-insensitive look-up.
std::string MemberName(int archive, int i) {
    char name[64];
    std::snprintf(name, sizeof name, "Data\\Set%02d\\Object_%06d.IFF", archive, i);
    return name;
}

// Every member gets empty contents, so the archive consists almost wholly of its directory of
// names.
void WriteArchive(const std::string& file, int archive, int members) {
    ArchiveWriter w;
    for (int i = 0; i < members; ++i) w.Add(MemberName(archive, i), "");
    w.Write(file);
}

// Lowers with the same tess::LowerAscii that MapRegistry::Find uses, so the asked names and the
// map's keys fold alike.
std::string Lower(std::string s) {
    for (char& c : s) c = tess::LowerAscii(c);
    return s;
}

// What an engineer would write for the same rule: one map of lowered names to the first
// (archive, entry) that holds each, built once; a look-up lowers the asked name.
class MapRegistry {
  public:
    // Walks archives in registry order and entries in directory order. emplace never replaces a
    // key that is already there, so when two entries lower to the same name, the first one keeps
    // it. It must run after registration, and it stores addresses inside the registry's directory
    // arrays, not copies of the entries.
    void Build() {
        const tess::ArchiveRegistry& reg = tess::Archives();
        for (int r = 0; r < reg.archiveCount; ++r)
            for (uint32_t i = 0; i < reg.records[r].entryCount; ++i)
                map_.emplace(Lower(std::string(tess::TreEntryName(reg.records[r].directory[i]))),
                             &reg.records[r].directory[i]);
    }
    // Lowers into the kept key_ string instead of a fresh one, so repeated look-ups can reuse its
    // storage. A miss gives nullptr, the same form Ours returns, so the two results compare with
    // !=.
    const tess::TreEntry* Find(const std::string& name) {
        key_.assign(name);
        for (char& c : key_) c = tess::LowerAscii(c);
        auto it = map_.find(key_);
        return it == map_.end() ? nullptr : it->second;
    }

  private:
    std::unordered_map<std::string, const tess::TreEntry*> map_;
    std::string key_;
};

// Turns FindArchiveEntry's result into an entry pointer or nullptr, so it matches
// MapRegistry::Find pointer for pointer.
const tess::TreEntry* Ours(const std::string& name) {
    const auto hit = tess::FindArchiveEntry(name);
    return hit ? hit->entry : nullptr;
}

// Starts from an empty registry and registers set0.tre, set1.tre and so on under indexes 0, 1 and
// up. If any registration fails, it returns false before anything is timed.
bool CompareLookups(int archives, int members, bool withGoals) {
    tess::testing::ResetStartupState();
    for (int a = 0; a < archives; ++a) {
        const std::string file = "set" + std::to_string(a) + ".tre";
        WriteArchive(file, a, members);
        if (!tess::RegisterArchive(file.c_str(), a)) return false;
    }
    MapRegistry map;
    map.Build();
    // A call looks up 1000 names: members spread over every archive, in other case, or
    // names that no archive holds.
    constexpr int kBatch = 1000;
    std::vector<std::string> present, missing;
    for (int k = 0; k < kBatch; ++k) {
        // Spreads the picked members over each archive: with 1000 members, k = 1 gives 7919 % 1000
        // = 919 and k = 2 gives 838; with 10 members, k = 1 gives 9.
        const int a = k % archives, i = static_cast<int>((static_cast<uint64_t>(k) * 7919u) % static_cast<uint64_t>(members));
        // Odd k asks in lower case and even k as written, so half the hits depend on case folding.
        present.push_back(k % 2 ? Lower(MemberName(a, i)) : MemberName(a, i));
        // Appending "x" makes names end in ".iffx", which no member has, since every member ends
        // in ".IFF".
        missing.push_back(Lower(MemberName(a, i)) + "x");
    }
    // Makes sure the very last entry is asked for: with 10 archives of 100000 members, that is
    // Set09's Object_099999.
    present.back() = Lower(MemberName(archives - 1, members - 1));
    // Both sides must return the same entry pointer, not merely both hit or both miss, before any
    // timing is worth printing.
    for (const auto* names : {&present, &missing})
        for (const std::string& name : *names)
            if (Ours(name) != map.Find(name)) {
                std::fprintf(stderr, "archive look-up of %s differs from the map's\n", name.c_str());
                return false;
            }
    // The returned pointers are summed into sink, and sink is read at the end, so the look-ups
    // count as used.
    uintptr_t sink = 0;
    char label[96];
    for (const auto& [what, names] : {std::pair{"members", &present}, std::pair{"missing names", &missing}}) {
        const auto f = tess::bench::Compare(
            [&] {
                for (const std::string& n : *names) sink += reinterpret_cast<uintptr_t>(Ours(n));
            },
            [&] {
                for (const std::string& n : *names) sink += reinterpret_cast<uintptr_t>(map.Find(n));
            });
        std::snprintf(label, sizeof label, "archive look-up x1000 %dx%d, %s vs map", archives, members, what);
        // Only the 10x100000 run sets the 1.5 goal; the other runs pass 0, as figures without a
        // goal.
        tess::bench::PrintRow(label, f, withGoals ? 1.5 : 0);
        if (withGoals) {
            std::snprintf(label, sizeof label, "archive look-up x1000 %dx%d, %s vs budget", archives, members, what);
            // The budget is 1.0 × kBatch = 1000 in the units of f.ours, one unit per look-up.
            tess::bench::PrintRow(label, {f.ours, 1.0 * kBatch}, 1.0);
        }
    }
    if (sink == 1) std::puts("");
    // Leaves the registry empty for the parts that run after this one.
    tess::testing::ResetStartupState();
    return true;
}

// Reading the directory as a plain program would: open, header, one read, close.
struct PlainDirectory {
    // Holds the raw directory bytes, exactly as they sit in the file after its header.
    std::unique_ptr<unsigned char[]> bytes;
    size_t size = 0;
};

// Takes the first 4 header bytes as the entry count in host byte order, then reads count × 272
// bytes straight after the 16-byte header: 100000 entries give 27,200,000 bytes. It returns false
// if the open or either read falls short.
bool ReadDirectoryPlainly(const char* file, PlainDirectory& directory) {
    std::FILE* f = std::fopen(file, "rb");
    if (!f) return false;
    unsigned char header[16];
    bool ok = std::fread(header, 1, 16, f) == 16;
    if (ok) {
        uint32_t count;
        std::memcpy(&count, header, 4);
        // The count is widened to size_t before multiplying, so the product is not limited to 32
        // bits.
        directory.size = size_t{count} * 272;
        // The buffer is left uninitialised, since the following fread fills it.
        directory.bytes = std::make_unique_for_overwrite<unsigned char[]>(directory.size);
        ok = std::fread(directory.bytes.get(), 1, directory.size, f) == directory.size;
    }
    std::fclose(f);
    return ok;
}

bool CompareRegistration(bool tenToo) {
    constexpr int kMembers = 100000;
    WriteArchive("big.tre", 0, kMembers);
    // The configuration names the single archive big.tre, so a start-up registers just that one
    // file.
    ArchiveWriter::WriteFileBytes("tess_1.cfg", "all big.tre 1\nend\n");
    tess::sim::SimHost sim;
    sim.Mem().Seed32(tess::host::HostScreenWidth, 800);
    PlainDirectory plain;
    // Each timed run resets and performs a whole start-up, so the time includes reading tess_1.cfg
    // as well as registering.
    auto ours = [&] {
        tess::testing::ResetStartupState();
        tess::RunStartup();
    };
    auto reference = [&] {
        plain = PlainDirectory();  // fresh memory, as registration gets
        ReadDirectoryPlainly("big.tre", plain);
    };
    const auto f = tess::bench::Compare(ours, reference, 15, 50.0);
    tess::bench::PrintRow("register 100000 members via tess_1.cfg vs reading dir", f, 2.0);
    const tess::ArchiveRegistry& reg = tess::Archives();
    // After timing, the registry holds the last start-up and plain holds the last plain read.
    // There must be one archive of 100000 entries whose directory is byte-identical to the file's,
    // and the lowered last name must be found.
    if (reg.archiveCount != 1 || reg.records[0].entryCount != kMembers ||
        std::memcmp(reg.records[0].directory, plain.bytes.get(), plain.size) != 0 ||
        !tess::FindArchiveEntry(Lower(MemberName(0, kMembers - 1)))) {
        std::fprintf(stderr, "the registered directory differs from the file's\n");
        return false;
    }
    // It is false when the argument is "tess_1", so that run measures only the start-up row.
    if (!tenToo) return true;
    // Registers the same file ten times under indexes 0 to 9, with no start-up; the return values
    // are not checked.
    auto ten = [&] {
        tess::testing::ResetStartupState();
        for (int i = 0; i < 10; ++i) tess::RegisterArchive("big.tre", i);
    };
    auto tenPlain = [&] {
        // Keeps all ten buffers alive at once, as the ten registrations keep ten directories.
        std::vector<PlainDirectory> all(10);
        for (auto& d : all) ReadDirectoryPlainly("big.tre", d);
    };
    tess::bench::PrintRow("register 10x100000 members vs reading 10 dirs", tess::bench::Compare(ten, tenPlain, 7, 200.0),
                          2.0);
    tess::testing::ResetStartupState();
    return true;
}

// The plug-in's reader: exact names, one archive.
bool ComparePluginReader(int members, bool withGoals) {
    WriteArchive("plugin.tre", 0, members);
    vkr::TreArchive archive;
    if (!archive.Open(std::string("plugin.tre"))) return false;
    std::unordered_map<std::string, uint32_t> map;
    // The keys are the exact names, not lowered, because this reader matches names exactly.
    for (uint32_t i = 0; i < archive.EntryCount(); ++i) map.emplace(std::string(archive.Directory()[i].Name()), i);
    const std::string last = MemberName(0, members - 1);
    const std::string missing = Lower(last);  // differs only in case: not there
    std::FILE* file = nullptr;
    uint32_t size = 0;
    uint32_t sink = 0;
    char label[96];
    // The comma expression calls Find for the last member and then yields the file it set. The map
    // side seeks that same handle; it stays null for an empty directory.
    std::FILE* shared = archive.Directory().empty() ? nullptr : (archive.Find(last, file, size), file);
    for (const auto& [what, name] : {std::pair{"last member", last}, std::pair{"missing name", missing}}) {
        const bool found = archive.Find(name, file, size);
        // The reader's hit or miss must agree with whether the exact name is a map key.
        if (found != (map.count(name) != 0)) {
            std::fprintf(stderr, "plug-in look-up of %s differs from the map's\n", name.c_str());
            return false;
        }
        // The reference positions the same file at the member, as Find does.
        const auto f = tess::bench::Compare([&] { sink += archive.Find(name, file, size); },
                                            [&] {
                                                auto it = map.find(name);
                                                if (it == map.end()) return;
                                                // Seeks to the member's dataOffset, the positioning
                                                // that the reader's Find also performs.
                                                std::fseek(shared, archive.Directory()[it->second].dataOffset, SEEK_SET);
                                                ++sink;
                                            });
        std::snprintf(label, sizeof label, "plug-in look-up %d, %s vs map + seek", members, what);
        // A miss is a few nanoseconds on both sides: a figure, not a goal.
        tess::bench::PrintRow(label, f, withGoals && found ? 1.5 : 0);
    }
    if (sink == 1) std::puts("");
    // The open row runs only in the 100000-member run, matching its label.
    if (withGoals) {
        PlainDirectory plain;
        auto open = [&] {
            // Each timed run builds a fresh reader, opens the file and destroys the reader at the
            // end of the lambda.
            vkr::TreArchive a;
            a.Open(std::string("plugin.tre"));
        };
        auto reference = [&] {
            plain = PlainDirectory();
            ReadDirectoryPlainly("plugin.tre", plain);
        };
        tess::bench::PrintRow("plug-in open 100000 members vs reading dir", tess::bench::Compare(open, reference, 15, 50.0),
                              2.0);
    }
    return true;
}

}  // namespace

// With an argument (lookups, registration, tess_1 or plugin) only that part runs, for profiling.
int main(int argc, char** argv) {
    tess::testing::TempGameFolder folder("archives_side_by_side");
    const std::string only = argc > 1 ? argv[1] : "";
    bool ok = true;
    if (only.empty() || only == "lookups") {
        // Writing "&& ok" after the call keeps every part running even after an earlier failure,
        // where "ok &&" would skip the later ones.
        for (int members : {10, 1000, 100000}) ok = CompareLookups(1, members, false) && ok;
        ok = CompareLookups(10, 100000, true) && ok;
    }
    // "tess_1" runs only the start-up row; "registration" and no argument also run the ten-archive
    // row.
    if (only.empty() || only == "registration" || only == "tess_1") ok = CompareRegistration(only != "tess_1") && ok;
    if (only.empty() || only == "plugin") {
        for (int members : {10, 1000}) ok = ComparePluginReader(members, false) && ok;
        ok = ComparePluginReader(100000, true) && ok;
    }
    return ok ? 0 : 1;
}
