// Entry thunks: the code the host's patches lead to. Entry i pushes i and joins the
// shared body, which saves the host's registers, flags and FPU state, runs the handler on
// the extension's own stack and leaves to the continuation with the registers, ESP and
// the flags the handler handed back.
#include "x86_asm.h"

#define THUNK_ENTRIES 512
// FNSAVE's 108 bytes, rounded up to keep the stack 16-byte aligned.
#define FPU_STATE 112

    .text

    .balign 16
    TESS_GLOBAL(tess_x86_thunks)
TESS_SYM(tess_x86_thunks):
    .set index, 0
    .rept THUNK_ENTRIES
    .balign 16, 0xcc
    pushl $index
    jmp 1f
    .set index, index + 1
    .endr
    .balign 16, 0xcc
    TESS_GLOBAL(tess_x86_thunks_end)
TESS_SYM(tess_x86_thunks_end):

// [esp] = index, above it the host's stack as it was at the site.
1:
    pushfl
    pushal                              // X86Regs at esp, its next = the index
    movl %esp, %esi
    // The host's FPU state, saved before any C++ runs (the host may leave the FPU stack
    // full at a site). FNSAVE empties the stack and resets the control word: the
    // handler starts with an empty stack and the host's control word (precision and
    // rounding, which Direct3D games lower).
    subl $FPU_STATE, %esp
    fnsave (%esp)
    fldcw (%esp)
    movl %esp, %ebp
    cld
    pushl %esi
    call TESS_SYM(tess_x86_thunk_stack)  // the top of the stack the handler runs on
    movl %eax, %esp
    subl $FPU_STATE, %esp
    movl %esp, %ebx
    // The state goes onto the extension's stack: the handler may push over it.
    pushl %esi
    movl %ebp, %esi
    movl %ebx, %edi
    movl $(FPU_STATE / 4), %ecx
    rep movsl
    popl %esi
    subl $12, %esp
    pushl %esi
    call TESS_SYM(tess_x86_thunk_run)    // the X86Regs to leave by, below the host's new ESP
    frstor (%ebx)
    movl %eax, %esp
    popal
    popfl
    ret

// void tess_x86_call(X86Call* call): enters call->routine with every register as
// call->regs holds it, with the address it returns to stored at call->returnSlot (a CALL:
// the slot just below the arguments, and ESP there), and stores the registers the
// routine returns with (and its float, when wanted) back into call->regs.
    TESS_FUNCTION(tess_x86_call)
TESS_SYM(tess_x86_call):
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 20(%esp), %eax
    movl %esp, C_SAVED_ESP(%eax)
    call 2f
2:  popl %ecx
    addl $(3f - 2b), %ecx               // the return address: 3 below
    movl C_RETURN_SLOT(%eax), %edx
    movl %ecx, (%edx)
    movl R_ESP(%eax), %edx              // the routine starts with this ESP
    movl C_ROUTINE(%eax), %ecx
    movl %ecx, -4(%edx)
    movl R_EFLAGS(%eax), %ecx
    movl %ecx, -8(%edx)
    movl R_EAX(%eax), %ecx
    movl %ecx, -12(%edx)
    leal -12(%edx), %esp
    movl R_ECX(%eax), %ecx
    movl R_EDX(%eax), %edx
    movl R_EBX(%eax), %ebx
    movl R_EBP(%eax), %ebp
    movl R_ESI(%eax), %esi
    movl R_EDI(%eax), %edi
    popl %eax
    popfl
    ret                                 // into the routine, to return to 3
3:
    pushfl
    pushal
    movl %esp, %esi
    // The routine's float (if it left one) comes off the FPU stack before any C++
    // runs; anything more it left there is dropped.
    subl $16, %esp
    xorl %edi, %edi
6:  fxam
    fnstsw %ax
    andw $0x4500, %ax
    cmpw $0x4100, %ax                   // C3 and C0 alone: the register is empty
    je 7f
    testl %edi, %edi
    jnz 8f
    fsts (%esp)
    incl %edi
8:  fstp %st(0)
    jmp 6b
7:  cld
    call TESS_SYM(tess_x86_current_call)
    movl $9, %ecx
4:  movl -4(%esi,%ecx,4), %edx
    movl %edx, -4(%eax,%ecx,4)
    decl %ecx
    jnz 4b
    testl $1, C_WANT_FLOAT(%eax)
    jz 5f
    testl %edi, %edi
    jz 5f
    movl (%esp), %edx
    movl %edx, C_ST0(%eax)
5:  movl C_SAVED_ESP(%eax), %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
    TESS_END(tess_x86_call)

#if defined(__ELF__)
    .section .note.GNU-stack, "", @progbits
#endif
