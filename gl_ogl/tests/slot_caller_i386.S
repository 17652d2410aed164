// A caller of the driver's operations written the way the host calls them: the arguments
// pushed last to first, ECX = the object, CALL through the object's table by index. It
// sets ESP to a chosen offset from 16-byte alignment, since the host guarantees only 4,
// and loads EBX, ESI and EDI with markers that a well-behaved operation keeps.
//
// uint32_t TessCallSlotAsm(void* object, uint32_t slot, const uint32_t* args, uint32_t count,
//                          uint32_t misalign, SlotCallRecord* record)
// record: +0 ESP after the call minus ESP before the pushes (0 when the operation removed
// exactly its arguments), +4 EBX, +8 ESI, +12 EDI after the call, +16 EAX.

    .text
    .globl TessCallSlotAsm
    .type TessCallSlotAsm, @function
TessCallSlotAsm:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi

    // ESP at the CALL = 16k + misalign; ESP before the pushes is that plus the arguments.
    movl 20(%ebp), %ecx
    leal (, %ecx, 4), %edx
    movl %esp, %eax
    subl $64, %eax
    subl %edx, %eax
    andl $-16, %eax
    movl 24(%ebp), %ebx
    andl $12, %ebx
    addl %ebx, %eax
    addl %edx, %eax
    movl %eax, %esp
    movl %esp, -16(%ebp)

    movl 16(%ebp), %esi
1:  testl %ecx, %ecx
    jz 2f
    decl %ecx
    pushl (%esi, %ecx, 4)
    jmp 1b
2:
    movl 8(%ebp), %ecx
    movl (%ecx), %eax
    movl 12(%ebp), %edx
    movl (%eax, %edx, 4), %eax
    movl $0xB1B1B1B1, %ebx
    movl $0x51515151, %esi
    movl $0xD1D1D1D1, %edi
    call *%eax

    movl 28(%ebp), %edx
    movl %esp, %ecx
    subl -16(%ebp), %ecx
    movl %ecx, 0(%edx)
    movl %ebx, 4(%edx)
    movl %esi, 8(%edx)
    movl %edi, 12(%edx)
    movl %eax, 16(%edx)

    leal -12(%ebp), %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
    .size TessCallSlotAsm, . - TessCallSlotAsm

    .section .note.GNU-stack, "", @progbits
