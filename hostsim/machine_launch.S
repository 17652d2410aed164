// The machine host's way into host code and back: a launcher that enters host bytes with
// every register and flag set, and the landing that host code reaches by a CALL from a
// landing stub at a continuation.
#include "host/x86/x86_asm.h"

    .text

// void tess_machine_launch(X86Regs* entry, uint32_t* savedEsp, const uint16_t* controlWord):
// loads the FPU control word (unless null), leaves by entry (POPAD, POPFD, RET to
// entry->next); comes back when host code reaches a landing.
    TESS_FUNCTION(tess_machine_launch)
TESS_SYM(tess_machine_launch):
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 24(%esp), %ecx
    movl %esp, (%ecx)
    movl 28(%esp), %ecx
    testl %ecx, %ecx
    jz 1f
    fldcw (%ecx)
1:  movl 20(%esp), %esp
    popal
    popfl
    ret
    TESS_END(tess_machine_launch)

// [esp] = the landing stub's address + 5, above it the host's stack. A landing caught as
// an exception resumes at tess_machine_return with ESP the launcher's saved one.
    TESS_FUNCTION(tess_machine_landing)
    TESS_GLOBAL(tess_machine_return)
TESS_SYM(tess_machine_landing):
    pushfl
    pushal
    movl %esp, %esi
    subl $4, %esp
    fnstcw (%esp)
    movl %esp, %eax
    cld
    pushl %eax
    pushl %esi
    call TESS_SYM(tess_machine_landed)  // (registers, control word): the launcher's saved ESP
    movl %eax, %esp
TESS_SYM(tess_machine_return):
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
    TESS_END(tess_machine_landing)

#if defined(__ELF__)
    .section .note.GNU-stack, "", @progbits
#endif
