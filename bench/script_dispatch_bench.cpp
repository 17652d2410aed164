// The main script chain's cost for an operation that is not the extension's (every
// mission script call passes it), and the digest's throughput on an archive-sized buffer.
#include <benchmark/benchmark.h>

#include <vector>

#include "hostsim/sim_host.h"
#include "script_dispatch.h"
#include "sim_check.h"

namespace {

void BM_MainChainMiss(benchmark::State& state) {
    tess::sim::SimHost sim;
    tess::host::HostFrame f = tess::sim::SimHost::NewFrame();
    uint32_t opcode = 0x12345600;
    for (auto _ : state) {
        f.eax = opcode;
        benchmark::DoNotOptimize(tess::ScriptOpcodeDispatch(f));
        opcode += 4;
    }
}
BENCHMARK(BM_MainChainMiss);

void BM_Md5OneMiB(benchmark::State& state) {
    std::vector<uint8_t> data(1 << 20);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31);
    for (auto _ : state) {
        tess::Md5Digest md5;
        md5.Update(data.data(), data.size());
        benchmark::DoNotOptimize(md5.Final());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_Md5OneMiB);

}  // namespace
