// Loading variable-table text of many distinct names: each size against a plain reader of
// "name value" lines into one hash map (a reader whose cost grows as that map's does
// keeps its ratio at both sizes), and 10 MB against ten loads of 1 MB for information
// (on a loaded machine the cache misses of any map grow faster than its input).
#include <cstdio>
#include <sstream>
#include <string>
#include <unordered_map>

#include "side_by_side.h"
#include "vkr/variable_table.h"

namespace {

// Integers, texts and floats under names that are all different, about `bytes` long.
std::string DistinctNames(size_t bytes, int from) {
    std::string text;
    for (int i = from; text.size() < bytes; ++i) {
        const std::string n = std::to_string(i);
        switch (i % 3) {
            case 0: text += "count_" + n + " " + n + "\n"; break;
            case 1: text += "label_" + n + " \"text " + n + "\"\n"; break;
            case 2: text += "scale_" + n + " " + n + ".5\n"; break;
        }
    }
    return text;
}

size_t LoadTable(const std::string& text) {
    std::istringstream in(text);
    vkr::VariableTable table;
    table.Load(in, "big", "");
    return table.Entries().size();
}

// A plain reader of the same lines: name, then the rest of the line kept as text.
size_t LoadPlainly(const std::string& text) {
    std::unordered_map<std::string, std::string> values;
    std::istringstream in(text);
    std::string name, rest;
    while (in >> name && std::getline(in, rest)) values.insert_or_assign(name, rest);
    return values.size();
}

}  // namespace

int main() {
    constexpr size_t kMegabyte = 1 << 20;
    const std::string ten = DistinctNames(10 * kMegabyte, 0);
    std::string ones[10];
    for (int k = 0; k < 10; ++k) ones[k] = DistinctNames(kMegabyte, k * 1000000);
    size_t sink = 0;
    const auto growth = tess::bench::Compare([&] { sink += LoadTable(ten); },
                                             [&] {
                                                 for (const std::string& one : ones) sink += LoadTable(one);
                                             },
                                             7, 200.0);
    tess::bench::PrintRow("variable table 10 MB vs ten 1 MB loads", growth, 0);
    for (const std::string* text : {static_cast<const std::string*>(&ones[0]), &ten}) {
        if (LoadTable(*text) != LoadPlainly(*text)) {
            std::fprintf(stderr, "the variable table holds another count of names than the plain map\n");
            return 1;
        }
        char label[96];
        std::snprintf(label, sizeof label, "variable table %zu MB vs plain map", text->size() / kMegabyte);
        tess::bench::PrintRow(label,
                              tess::bench::Compare([&] { sink += LoadTable(*text); },
                                                   [&] { sink += LoadPlainly(*text); }, 7, 100.0),
                              2.0);
    }
    return sink == 1 ? 1 : 0;
}
