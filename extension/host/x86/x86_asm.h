// Shared by the assembly files of the 32-bit builds (GNU as, AT&T syntax): symbol names
// as the platform's C compiler spells them, and directives only ELF takes.
#pragma once

#if defined(_WIN32)
#define TESS_SYM(name) _##name
#define TESS_GLOBAL(name) .globl TESS_SYM(name)
#define TESS_FUNCTION(name) TESS_GLOBAL(name)
#define TESS_END(name)
#else
#define TESS_SYM(name) name
#define TESS_GLOBAL(name) .globl name; .hidden name
#define TESS_FUNCTION(name) TESS_GLOBAL(name); .type name, @function
#define TESS_END(name) .size name, .-name
#endif

// Offsets in X86Regs (x86_regs.h): PUSHAD's memory order, then EFLAGS and the next address.
#define R_EDI 0
#define R_ESI 4
#define R_EBP 8
#define R_ESP 12
#define R_EBX 16
#define R_EDX 20
#define R_ECX 24
#define R_EAX 28
#define R_EFLAGS 32
#define R_NEXT 36
// Offsets in X86Call, after its X86Regs.
#define C_ROUTINE 40
#define C_SAVED_ESP 44
#define C_WANT_FLOAT 48
#define C_ST0 52
#define C_WORDS 56
#define C_WORD_COUNT 60
#define C_RETURN_WORD 64
#define C_EBP_WORD 68
#define C_RETURN_TO 72
#define C_PLACED_ESP 76
#define C_HOST_CW 80
#define C_SAVED_CW 82

// Checked against thunks.h.
#define HANDLER_PUSH_ROOM 384
#define RETURN_SLOTS 256
#define EXTENSION_CONTROL_WORD 0x027F
