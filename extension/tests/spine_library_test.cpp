// The built shared library, loaded as the host's import loads it: its exports and the
// entry point's reasons.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "hostsim/sim_host.h"
#include "spine_support.h"

namespace tess {
namespace {

// Each test loads the built library with RTLD_NOW, so an unresolved symbol fails the load rather
// than a later call, and takes its two exports by name.
class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        lib = dlopen(TESS_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << dlerror();
        bind = reinterpret_cast<BindFn>(dlsym(lib, "TessBindHost"));
        entry = reinterpret_cast<EntryFn>(dlsym(lib, "DllMain"));
        ASSERT_NE(bind, nullptr);
        ASSERT_NE(entry, nullptr);
        // The library is bound to the simulated host before any entry call, so the writes the
        // tests inspect land in sim's memory.
        sim.AddPort(bind(&sim));
    }
    void TearDown() override {
        // Unbinding with nullptr comes before dlclose, so the library drops the host while its
        // code is still loaded.
        if (bind) bind(nullptr);
        if (lib) dlclose(lib);
    }

    using BindFn = const host::ExtensionPort* (*)(host::HostServices*);
    using EntryFn = uint32_t (*)(void*, uint32_t, void*);
    testing::ScratchFolder folder;
    sim::SimHost sim;
    void* lib = nullptr;
    BindFn bind = nullptr;
    EntryFn entry = nullptr;
};

// Reasons 0 and 3 before the first 1 write nothing. The first 1 writes 12 bytes at 0x43ac4e, which
// when run enter and continue at 0x43aca8. Every later reason, a repeated 1 included, writes
// nothing, and every call returns 1.
TEST_F(LibraryTest, EntryPointAttachesOnceAndAlwaysReturnsOne) {
    for (uint32_t reason : {0u, 3u}) {
        EXPECT_EQ(entry(lib, reason, nullptr), 1u);
        EXPECT_TRUE(sim.Mem().Writes().empty()) << "reason " << reason;
    }
    EXPECT_EQ(entry(lib, 1, nullptr), 1u);
    EXPECT_TRUE(sim.Mem().Written(0x43ac4e, 12));
    host::HostFrame f = sim::SimHost::NewFrame();
    const auto r = sim.Run(0x43ac4e, f);
    EXPECT_TRUE(r.entered);
    EXPECT_EQ(r.continuation, 0x43aca8u);

    for (uint32_t reason : {1u, 2u, 3u, 0u}) {
        // Writes are cleared each round, so each reason is checked on its own.
        sim.Mem().ClearWrites();
        EXPECT_EQ(entry(lib, reason, nullptr), 1u);
        EXPECT_TRUE(sim.Mem().Writes().empty()) << "reason " << reason;
    }
}

// The constructor runs on a single byte, then assignment copies 0x5A into it and returns the
// destination, as operator= returns *this.
TEST_F(LibraryTest, PlaceholderExportsBehaveAsTheHostExpects) {
    auto fn = reinterpret_cast<int (*)()>(dlsym(lib, "_Z8fnQelvanv"));
    auto n = static_cast<const int*>(dlsym(lib, "nQelvan"));
    auto ctor = reinterpret_cast<void (*)(void*)>(dlsym(lib, "_ZN7CQelvanC1Ev"));
    auto assign = reinterpret_cast<void* (*)(void*, const void*)>(dlsym(lib, "_ZN7CQelvanaSERKS_"));
    ASSERT_TRUE(fn && n && ctor && assign);
    EXPECT_EQ(fn(), 42);
    EXPECT_EQ(*n, 0);
    unsigned char a = 0x5A, b = 0x00;
    ctor(&b);
    EXPECT_EQ(assign(&b, &a), &b);
    EXPECT_EQ(b, 0x5A);
}

}  // namespace
}  // namespace tess
