// Entry thunks: the code the host's patches lead to. Entry i pushes i and joins the
// shared body, which saves the host's registers, flags and FPU state, runs the handler on
// the host's stack below the site and leaves to the continuation with the registers, ESP and
// the flags the handler handed back. Calls into host code (tess_x86_call) return through a
// slot of their own, so that a call whose inner runs host code unwound still finds itself.
#include "x86_asm.h"

#define THUNK_ENTRIES 512
// FNSAVE's 108 bytes, rounded up to keep the stack 16-byte aligned.
#define FPU_STATE 112
// Between the extension's frame and the host code it calls.
#define CALL_GAP 64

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
    // full at a site). FNSAVE empties the stack; the handler's own arithmetic then runs at
    // the extension's control word, whatever precision the host chose.
    subl $FPU_STATE, %esp
    fnsave (%esp)
    movl %esp, %ebp
    pushl $EXTENSION_CONTROL_WORD
    fldcw (%esp)
    cld
    // The handler runs below the room its pushes may take on the host's stack (and the
    // record it leaves by); the saved state goes there too, out of their way.
    movl %esi, %eax
    subl $HANDLER_PUSH_ROOM, %eax
    andl $-16, %eax
    subl $FPU_STATE, %eax
    movl %eax, %esp
    movl %eax, %ebx
    pushl %esi
    movl %ebp, %esi
    movl %ebx, %edi
    movl $(FPU_STATE / 4), %ecx
    rep movsl
    popl %esi
    subl $8, %esp
    pushl %ebx
    pushl %esi
    call TESS_SYM(tess_x86_thunk_run)    // (saved registers, host FPU state): the X86Regs to leave by
    frstor (%ebx)
    movl %eax, %esp
    popal
    popfl
    ret

// void tess_x86_call(X86Call* call): places call->words below this frame (the first word
// after the return slot 16-aligned, as compiled code may assume), the return address
// call->returnTo in the return slot, enters call->routine with every register as call->regs
// holds it (EBP the placed address of word call->ebpWord, unless that is -1) at the host's
// control word with no x87 exception flag set, and stores the registers the routine returns
// with (and its float, when wanted) back into call->regs.
    TESS_FUNCTION(tess_x86_call)
TESS_SYM(tess_x86_call):
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 20(%esp), %eax
    movl %esp, C_SAVED_ESP(%eax)
    fnstcw C_SAVED_CW(%eax)
    movl C_RETURN_WORD(%eax), %edx
    leal 4(,%edx,4), %edx               // bytes up to the first argument
    movl C_WORD_COUNT(%eax), %ecx
    leal (,%ecx,4), %ebx
    movl %esp, %edi
    subl $CALL_GAP, %edi
    subl %ebx, %edi
    addl %edx, %edi
    andl $-16, %edi
    subl %edx, %edi                     // where the first word goes: the routine's ESP
    movl %edi, C_PLACED_ESP(%eax)
    movl C_WORDS(%eax), %esi
    cld
    rep movsl
    movl C_PLACED_ESP(%eax), %edx
    movl C_RETURN_WORD(%eax), %ecx
    movl C_RETURN_TO(%eax), %ebx
    movl %ebx, (%edx,%ecx,4)
    movl C_EBP_WORD(%eax), %ecx
    cmpl $-1, %ecx
    je 10f
    leal (%edx,%ecx,4), %ecx
    movl %ecx, R_EBP(%eax)
10: movl C_ROUTINE(%eax), %ecx
    movl %ecx, -4(%edx)
    movl R_EFLAGS(%eax), %ecx
    movl %ecx, -8(%edx)
    movl R_EAX(%eax), %ecx
    movl %ecx, -12(%edx)
    // The flags the handler's own arithmetic raised are not the host's: under a control word
    // that unmasks one of them they would fault at the routine's first x87 instruction. The
    // site's own flags come back with the thunk's FRSTOR when the handler leaves.
    fnclex
    fldcw C_HOST_CW(%eax)
    leal -12(%edx), %esp
    movl R_ECX(%eax), %ecx
    movl R_EDX(%eax), %edx
    movl R_EBX(%eax), %ebx
    movl R_EBP(%eax), %ebp
    movl R_ESI(%eax), %esi
    movl R_EDI(%eax), %edi
    popl %eax
    popfl
    ret                                 // into the routine, to return through its slot
    TESS_END(tess_x86_call)

// The return slots: slot i pushes i, the run index of the call it ends.
    .balign 16
    TESS_GLOBAL(tess_x86_returns)
TESS_SYM(tess_x86_returns):
    .set slot, 0
    .rept RETURN_SLOTS
    .balign 16, 0xcc
    pushl $slot
    jmp 3f
    .set slot, slot + 1
    .endr
    .balign 16, 0xcc
    TESS_GLOBAL(tess_x86_returns_end)
TESS_SYM(tess_x86_returns_end):

// [esp] = the run index, above it the host's stack as the routine's return left it.
3:
    pushfl
    pushal
    movl %esp, %esi
    // The routine's float (if it left one) comes off the FPU stack before any C++ runs,
    // still at the host's control word; anything more it left there is dropped.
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
    movl %esp, %ebx
    andl $-16, %esp
    subl $12, %esp
    pushl R_NEXT(%esi)
    call TESS_SYM(tess_x86_call_returned)  // the call of that index (runs inside it are over)
    movl $9, %ecx
4:  movl -4(%esi,%ecx,4), %edx
    movl %edx, -4(%eax,%ecx,4)
    decl %ecx
    jnz 4b
    testl $1, C_WANT_FLOAT(%eax)
    jz 5f
    testl %edi, %edi
    jz 5f
    movl (%ebx), %edx
    movl %edx, C_ST0(%eax)
5:  fldcw C_SAVED_CW(%eax)
    movl C_SAVED_ESP(%eax), %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret

#if defined(__ELF__)
    .section .note.GNU-stack, "", @progbits
#endif
