// Test support: the host's font and glyph routines as a recording fake. Fonts are handed
// out in creation order, every character of a font has the same width, and every glyph
// drawn is kept as (font, character, x, y), so tests compare whole layouts.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "host/addresses.h"
#include "host/memory.h"
#include "hostsim/sim_host.h"
#include "patch_forms.h"

namespace tess::testing {

struct GlyphDraw {
    host::Addr font = 0;
    uint32_t ch = 0;
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const GlyphDraw&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const GlyphDraw& g) {
    os << "{font 0x" << std::hex << g.font << std::dec << " '";
    if (g.ch >= 0x20 && g.ch < 0x7f) os << static_cast<char>(g.ch);
    else os << "\\x" << std::hex << g.ch << std::dec;
    return os << "' " << g.x << "," << g.y << "}";
}

struct CreatedFont {
    std::string name;
    uint32_t red = 0, green = 0, blue = 0;
    host::Addr returnAddr = 0;
};

class GlyphRecorder {
public:
    static constexpr host::Addr kFontBase = 0x7f0000;
    // Width of every character of the k-th font created (k = text font slot when the ten
    // text fonts are the first created).
    static constexpr std::array<int32_t, 10> kWidths{6, 7, 8, 5, 9, 4, 10, 11, 12, 14};

    static constexpr host::Addr FontHandle(int k) { return kFontBase + 0x10 * static_cast<host::Addr>(k); }
    static constexpr int32_t Width(int k) { return kWidths[static_cast<std::size_t>(k)]; }

    explicit GlyphRecorder(sim::SimHost& sim) : sim_(sim) {
        sim.Routine(host::routine::HostCreateFont).SetCallback([this](const sim::SimCall& c, host::HostFrame& f) {
            return CreateFont(c, f);
        });
        sim.Routine(host::routine::HostDrawGlyph).SetCallback([this](const sim::SimCall& c, host::HostFrame&) {
            draws.push_back({c.ecx, c.args[0], static_cast<int32_t>(c.args[1]), static_cast<int32_t>(c.args[2])});
            return 0u;
        });
        sim.Routine(host::routine::HostGlyphWidth).SetCallback([](const sim::SimCall& c, host::HostFrame&) {
            return static_cast<uint32_t>(WidthOf(c.ecx));
        });
    }

    static int32_t WidthOf(host::Addr font) {
        for (std::size_t k = 0; k < kWidths.size(); ++k)
            if (font == FontHandle(static_cast<int>(k))) return kWidths[k];
        return 1;
    }

    // The characters drawn, in order.
    std::string Text() const {
        std::string s;
        for (const GlyphDraw& g : draws) s += static_cast<char>(g.ch);
        return s;
    }
    void Clear() { draws.clear(); }

    std::vector<GlyphDraw> draws;
    std::vector<CreatedFont> fonts;

private:
    uint32_t CreateFont(const sim::SimCall& c, host::HostFrame& f) {
        host::HostMemory& mem = sim_.Mem();
        CreatedFont font;
        const auto entry = sim_.Decode(host::routine::HostCreateFont);
        if (entry && entry->form == PatchForm::Entry) {
            // The entry hook already ran the routine's prologue (push ebp; mov ebp, esp;
            // push esi): the arguments are above EBP, and the body's epilogue undoes it.
            font.returnAddr = mem.Read32(f.ebp + 4);
            font.name = mem.ReadCString(mem.Read32(f.ebp + 8), 64);
            font.red = mem.Read32(f.ebp + 12);
            font.green = mem.Read32(f.ebp + 16);
            font.blue = mem.Read32(f.ebp + 20);
            f.esi = f.Pop();
            f.ebp = f.Pop();
        } else {
            font.returnAddr = mem.Read32(f.esp);
            font.name = mem.ReadCString(c.args[0], 64);
            font.red = c.args[1];
            font.green = c.args[2];
            font.blue = c.args[3];
        }
        fonts.push_back(font);
        return FontHandle(static_cast<int>(fonts.size() - 1));
    }

    sim::SimHost& sim_;
};

}  // namespace tess::testing
