// A save point in host code and a resume there, as the host's compiled catch (or its
// longjmp) has them: EBX, ESI, EDI, EBP, ESP and where to go on. Resuming unwinds nothing by
// itself; the tests' catches take their records off the chain as the system's unwind would.
// Included by C programs as well as C++ ones.
#pragma once

#include <stdint.h>

typedef struct ResumePoint {
    uint32_t ebx, esi, edi, ebp, esp, eip;
} ResumePoint;

#if defined(__cplusplus)
#define TESS_TEST_C extern "C"
#else
#define TESS_TEST_C
#endif

// Gives 0 when called, 1 when resumed.
TESS_TEST_C __attribute__((returns_twice)) int tess_test_save(ResumePoint* point);
TESS_TEST_C __attribute__((noreturn)) void tess_test_resume(const ResumePoint* point);

#if defined(_WIN32)
#define TESS_TEST_SYM(name) "_" #name
#else
#define TESS_TEST_SYM(name) #name
#endif

__asm__(".text\n"
        ".globl " TESS_TEST_SYM(tess_test_save) "\n" TESS_TEST_SYM(tess_test_save) ":\n"
        "    movl 4(%esp), %eax\n"
        "    movl %ebx, 0(%eax)\n"
        "    movl %esi, 4(%eax)\n"
        "    movl %edi, 8(%eax)\n"
        "    movl %ebp, 12(%eax)\n"
        "    leal 4(%esp), %ecx\n"
        "    movl %ecx, 16(%eax)\n"
        "    movl (%esp), %ecx\n"
        "    movl %ecx, 20(%eax)\n"
        "    xorl %eax, %eax\n"
        "    ret\n"
        ".globl " TESS_TEST_SYM(tess_test_resume) "\n" TESS_TEST_SYM(tess_test_resume) ":\n"
        "    movl 4(%esp), %eax\n"
        "    movl 0(%eax), %ebx\n"
        "    movl 4(%eax), %esi\n"
        "    movl 8(%eax), %edi\n"
        "    movl 12(%eax), %ebp\n"
        "    movl 16(%eax), %esp\n"
        "    movl 20(%eax), %ecx\n"
        "    movl $1, %eax\n"
        "    jmp *%ecx\n");
