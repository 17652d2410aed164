// Loading variable-table text: the settings file the launcher writes, and a large
// table with every kind of value and template instances.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "vkr/variable_table.h"

namespace {

// The settings text has CRLF line ends and quoted TRUE/FALSE texts beside plain integers, so a
// load covers each of these.
const char* const kSettings =
    "width 1920\r\nheight 1080\r\nfullscreen \"TRUE\"\r\nfastScaling \"FALSE\"\r\n"
    "scaleBackground \"TRUE\"\r\nmaxAnisotropy 16\r\nFSAASamples 4\r\nstarbox \"TRUE\"\r\n"
    "treFileName \"tess_ogl.tre\"\r\n";

std::string LargeText(int declarations) {
    // The Item template is declared once, ahead of the loop; every fifth declaration (case 4)
    // makes an instance of it with its own weight.
    std::string text = "template Item\n{\n  weight 1.5\n  tags 1 2 3\n}\n";
    for (int i = 0; i < declarations; ++i) {
        const std::string n = std::to_string(i);
        // The declarations cycle through five kinds by i % 5; for example i = 7 gives case 2, the
        // line: text7 "value number 7".
        switch (i % 5) {
            case 0: text += "int" + n + " " + n + "\n"; break;
            case 1: text += "float" + n + " " + n + ".25 \\\\ a remark\n"; break;
            case 2: text += "text" + n + " \"value number " + n + "\"\n"; break;
            case 3: text += "vec" + n + " 1 2 3 4 5 6 7 8\n"; break;
            case 4: text += "Item item" + n + "\n{\n  weight 2.5\n}\n"; break;
        }
    }
    return text;
}

void BM_LoadSettings(benchmark::State& state) {
    for (auto _ : state) {
        // A fresh stream and table on each iteration: a stream already read to its end would give
        // the next load nothing.
        std::istringstream in(kSettings);
        vkr::VariableTable table;
        table.Load(in, "TESS_OGL.cfg", "");
        benchmark::DoNotOptimize(table.Entries().size());
    }
}
BENCHMARK(BM_LoadSettings);

void BM_LoadLargeTable(benchmark::State& state) {
    const std::string text = LargeText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::istringstream in(text);
        vkr::VariableTable table;
        table.Load(in, "large", "");
        benchmark::DoNotOptimize(table.Entries().size());
    }
    // The bytes are counted from the generated text, so the figure is input throughput.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    // This is called after the timed loop, so its cost stays out of the figures.
    vkr::VariableTableMgr::Instance().ReleaseAllTemplates();
}
// The argument is LargeText's declaration count; 1000 and 10000 show how the load time grows with
// the table.
BENCHMARK(BM_LoadLargeTable)->Arg(1000)->Arg(10000);

}  // namespace
