/*
 * Turns site records into patch bytes in the host: WriteSite copies a PatchSite into a PatchRecord
 * and resolves its handler to an image address, then Write checks the form's limits and builds its
 * bytes with the header's encoders. Emit stores those bytes through host memory and appends the
 * record to the shared patch table. Write then enters each nonzero continuation in the host
 * address table. The name area and pointer forms hold run-time values, so only WriteNameArea and
 * WritePointer produce them.
 */
#include "patch_forms.h"

#include <vector>

#include "host/address_table.h"
#include "host/image.h"
#include "host/memory.h"
#include "patch_table.h"

namespace tess {

using host::Image;
using host::Memory;

// Values outside the enumeration fall through to "?".
std::string_view FormName(PatchForm form) {
    switch (form) {
        case PatchForm::PushRet: return "push-ret";
        case PatchForm::PushRetPlus: return "push-ret plus bytes";
        case PatchForm::Jump: return "jump";
        case PatchForm::NopJumpRet: return "nop-jump-ret";
        case PatchForm::Call: return "call";
        case PatchForm::Entry: return "entry";
        case PatchForm::CallTarget: return "call target";
        case PatchForm::CaseSlot: return "case slot";
        case PatchForm::CaseIndex: return "case index";
        case PatchForm::Value: return "value";
        case PatchForm::ShortJump: return "short jump";
        case PatchForm::NopRun: return "no-operation run";
        case PatchForm::NameArea: return "name area";
        case PatchForm::Pointer: return "pointer";
    }
    return "?";
}

// Fixed forms have their encoding's length. PushRetPlus adds its extra count, so two extra bytes
// give 8, and the name area is its 7-byte head plus the 32-byte area, 39.
uint32_t SiteLength(const PatchSite& s) {
    switch (s.form) {
        case PatchForm::PushRet: return 6;
        case PatchForm::PushRetPlus: return 6u + s.width;
        case PatchForm::Jump: return 5;
        case PatchForm::NopJumpRet: return 7;
        case PatchForm::Call:
        case PatchForm::Entry: return 12;
        case PatchForm::CallTarget:
        case PatchForm::CaseSlot:
        case PatchForm::Pointer: return 4;
        case PatchForm::CaseIndex:
        case PatchForm::ShortJump: return 1;
        case PatchForm::Value:
        case PatchForm::NopRun: return s.width;
        case PatchForm::NameArea: return 7 + kNameAreaCapacity;
    }
    return 0;
}

namespace {

// Stores the bytes and keeps the record; the record's length is what was stored.
bool Emit(PatchRecord rec, std::span<const uint8_t> bytes) {
    // On a failed store nothing is recorded.
    if (!Memory().WriteBytes(rec.site, bytes)) return false;
    rec.length = static_cast<uint32_t>(bytes.size());
    Patches().Add(rec);
    return true;
}

PatchRecord Plain(Addr site, PatchForm form) {
    PatchRecord r;
    r.site = site;
    r.form = form;
    return r;
}

// Declared ahead because WriteSite, above the definition, calls it.
bool Write(const PatchRecord& rec, const PatchSite* from);

}  // namespace

bool WriteNameArea(std::string_view fileName, Install install) {
    // The name and its NUL must fit the 32-byte area, so at most 31 characters; an embedded NUL
    // would end the name early.
    if (fileName.size() + 1 > kNameAreaCapacity || fileName.find('\0') != std::string_view::npos) return false;
    const auto head = EncodeNameAreaHead();
    std::vector<uint8_t> bytes(head.begin(), head.end());
    bytes.insert(bytes.end(), fileName.begin(), fileName.end());
    // For "abc" the bytes are the 7-byte head, three characters and this NUL: 11 bytes, which
    // becomes the record's length.
    bytes.push_back(0);
    PatchRecord r = Plain(kNameAreaSite, PatchForm::NameArea);
    r.name = "graphics library name";
    r.install = install;
    return Emit(r, bytes);
}

bool WritePointer(Addr site, Addr extensionVar, Install install) {
    PatchRecord r = Plain(site, PatchForm::Pointer);
    r.install = install;
    return Emit(r, EncodeAbsolute(extensionVar));
}

bool WriteSite(const PatchSite& s) {
    PatchRecord r;
    r.site = s.site;
    r.form = s.form;
    r.name = s.name;
    r.continuations = s.continuations;
    r.changes = s.changes;
    r.install = s.install;
    r.covered = s.covered;
    // A null handler stays 0, and Write refuses 0 for every form that enters a handler.
    if (s.handler) r.handler = Image().AddressOf(s.handler);
    return Write(r, &s);
}

bool WriteSites(std::span<const PatchSite> sites) {
    bool all = true;
    // The call comes first so that a failure does not short-circuit the remaining sites.
    for (const PatchSite& s : sites) all = WriteSite(s) && all;
    return all;
}

namespace {

bool Write(const PatchRecord& rec, const PatchSite* s) {
    const bool entersHandler = s->form == PatchForm::PushRet || s->form == PatchForm::PushRetPlus ||
                               s->form == PatchForm::Jump || s->form == PatchForm::NopJumpRet ||
                               s->form == PatchForm::Call || s->form == PatchForm::Entry ||
                               s->form == PatchForm::CallTarget || s->form == PatchForm::CaseSlot;
    // All checks come before any byte is built, so a refused site writes nothing.
    if (entersHandler && rec.handler == 0) return false;
    if (s->form == PatchForm::Value && (s->width < 1 || s->width > 4)) return false;
    if (s->form == PatchForm::NopRun && (s->width < 1 || s->width > 36)) return false;

    std::vector<uint8_t> bytes;
    auto put = [&bytes](const auto& arr) { bytes.assign(arr.begin(), arr.end()); };
    switch (s->form) {
        case PatchForm::PushRet: put(EncodePushRet(rec.handler)); break;
        case PatchForm::PushRetPlus:
            put(EncodePushRet(rec.handler));
            // At most width extra bytes, and never more than four, follow the push-ret.
            for (std::size_t i = 0; i < s->extra.size() && i < s->width; ++i) bytes.push_back(s->extra[i]);
            break;
        case PatchForm::Jump: put(EncodeJump(rec.site, rec.handler)); break;
        case PatchForm::NopJumpRet: put(EncodeNopJumpRet(rec.site, rec.handler)); break;
        // The first continuation is the return address, pushed before the handler's address.
        case PatchForm::Call: put(EncodeCall(s->continuations[0], rec.handler)); break;
        case PatchForm::Entry: put(EncodeEntry(rec.handler)); break;
        case PatchForm::CallTarget: put(EncodeCallTarget(rec.site, rec.handler)); break;
        case PatchForm::CaseSlot: put(EncodeAbsolute(rec.handler)); break;
        case PatchForm::CaseIndex: bytes = {static_cast<uint8_t>(s->value)}; break;
        case PatchForm::Value: {
            const auto all = EncodeAbsolute(s->value);
            // These are the low width bytes of the little-endian value: width 2 with 0x12345678
            // stores 78 56.
            bytes.assign(all.begin(), all.begin() + s->width);
            break;
        }
        case PatchForm::ShortJump: bytes = {kShortJump}; break;
        case PatchForm::NopRun: bytes.assign(s->width, kNop); break;
        case PatchForm::NameArea:
        case PatchForm::Pointer:
            // Computed at run time: written through WriteNameArea / WritePointer.
            return false;
    }
    if (!Emit(rec, bytes)) return false;
    // This runs only after a successful store: each nonzero continuation goes under the site's
    // name with its slot index, 0 to 2.
    for (std::size_t i = 0; i < rec.continuations.size(); ++i)
        if (rec.continuations[i] != 0)
            host::AddressTable().Add(rec.name, static_cast<uint8_t>(i), rec.continuations[i]);
    return true;
}

}  // namespace

}  // namespace tess
