/* A stand-in for the game's executable (image over 0x400000-0x600000, importing
 * tessaral.dll by the four names) whose archive-opening routine at 0x4166c0 does what the
 * game's code and its run time do: it registers an SEH frame on its own stack, raises a
 * continuable exception, and its own handler takes it. The host runs its FPU as Direct3D
 * games do, at 24-bit precision (here also rounding toward zero), and reaches its start-up
 * site, where the extension's start-up hook opens the host's archives through that
 * routine. Windows ends a process whose exception chain is not valid (a record outside the
 * stack limits of its thread's information block or out of address order, a handler on the
 * stack, a chain that does not end with the system's final handler) before any handler
 * runs; this one checks its chain as Windows does, passes one exception on to the
 * host's handler in main, and has to come back to main with its handlers run, its FPU
 * state and its limits as they were. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "seh_chain.h"

/* The host's code: int3 everywhere but a jump to the archive routine at 0x4166c0 and the
 * return at the start-up hook's continuation 0x43aca8. */
__asm__(
    ".section .host,\"xr\"\n"
    ".fill 0x4166c0-0x401000,1,0xcc\n"
    "jmp _host_open_archive\n"
    ".fill 0x43aca8-0x4166c5,1,0xcc\n"
    "ret\n"
    ".fill 0x600000-0x43aca9,1,0xcc\n"
    ".text\n");

/* The imports, by the decorated names; referenced so that the library is loaded. */
extern int* imp_n __asm__("\"__imp_?nQelvan@@3HA\"");

#define HOST_CW 0x0c7f
#define STARTUP_SITE 0x43ac4e
#define OPEN_ARCHIVE 0x4166c0

/* The routine's own exception, which its handler takes, and one it passes on to the
 * host's handler further out. */
#define OWN_CODE 0xe0000001
#define PASSED_ON_CODE 0xe0000002

static int raised, handled, cw_wrong, valid_chains, passed_on, reached_outer;
static unsigned short cw_seen;
static DWORD bad_record, bad_limit, bad_base;

/* Takes the exception `code` (not an unwind) and counts it; passes any other on. */
static EXCEPTION_DISPOSITION take(const EXCEPTION_RECORD* rec, DWORD code, int* count) {
    if (rec->ExceptionCode != code || (rec->ExceptionFlags & EXCEPTION_UNWINDING))
        return ExceptionContinueSearch;
    ++*count;
    return ExceptionContinueExecution;
}

static EXCEPTION_DISPOSITION __cdecl own_handler(EXCEPTION_RECORD* rec, void* frame, CONTEXT* context,
                                                 void* dc) {
    (void)frame, (void)context, (void)dc;
    return take(rec, OWN_CODE, &handled);
}

static EXCEPTION_DISPOSITION __cdecl outer_handler(EXCEPTION_RECORD* rec, void* frame, CONTEXT* context,
                                                   void* dc) {
    (void)frame, (void)context, (void)dc;
    return take(rec, PASSED_ON_CODE, &reached_outer);
}

/* The chain as Windows' validation checks it; keeps the first record that fails. */
static int chain_is_valid(void) {
    const DWORD bad = seh_first_invalid_record();
    if (bad) bad_record = bad, bad_limit = seh_tib(8), bad_base = seh_tib(4);
    return bad == 0;
}

/* The host's archive routine (name, number): an SEH frame of its own, its chain checked,
 * a continuable exception its own handler takes and one it passes on, and a look at the
 * FPU control word it runs at. */
void __cdecl host_open_archive(const char* name, int number) {
    (void)name, (void)number;
    unsigned short cw;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    cw_seen = cw;
    if (cw != HOST_CW) ++cw_wrong;
    struct seh_registration r;
    r.handler = (void*)own_handler;
    __asm__ volatile("movl %%fs:0, %0" : "=r"(r.next));
    __asm__ volatile("movl %0, %%fs:0" : : "r"(&r) : "memory");
    if (chain_is_valid()) ++valid_chains;
    ++raised;
    RaiseException(OWN_CODE, 0, 0, NULL);
    ++passed_on;
    RaiseException(PASSED_ON_CODE, 0, 0, NULL);
    __asm__ volatile("movl %0, %%fs:0" : : "r"(r.next) : "memory");
}

/* Whether the chain from the record `head` is valid; fs:[0] is put back (nothing raises
 * meanwhile). */
static int valid_from(struct seh_registration* head) {
    const DWORD saved = seh_tib(0);
    __asm__ volatile("movl %0, %%fs:0" : : "r"(head) : "memory");
    const int valid = seh_chain_is_valid();
    __asm__ volatile("movl %0, %%fs:0" : : "r"(saved) : "memory");
    return valid;
}

int main(void) {
    standin_check(*imp_n == 0, "tessaral.dll is loaded and attached");

    /* The rules the chains are checked by: a record of the host's on the thread's chain is
     * valid; one whose handler lies on the stack, or one that ends the chain without the
     * system's final handler, is not. */
    {
        struct seh_registration ours[2];
        const DWORD head = seh_tib(0);
        ours[0].next = (struct seh_registration*)(UINT_PTR)head;
        ours[0].handler = (void*)outer_handler;
        standin_check(valid_from(&ours[0]), "a record of the host's in front of the thread's chain is valid");
        ours[0].handler = &ours[1];
        standin_check(!valid_from(&ours[0]), "a record whose handler lies on the stack is not");
        ours[0].next = (struct seh_registration*)(UINT_PTR)0xffffffff;
        ours[0].handler = (void*)outer_handler;
        standin_check(!valid_from(&ours[0]), "a chain that ends without the system's final handler is not");
        printf("the system's final handler: 0x%08lx\n", (unsigned long)seh_final_handler());
    }

    /* The host's own handler, further out on the thread's stack. */
    struct seh_registration outer;
    outer.handler = (void*)outer_handler;
    __asm__ volatile("movl %%fs:0, %0" : "=r"(outer.next));
    __asm__ volatile("movl %0, %%fs:0" : : "r"(&outer) : "memory");

    /* Called straight from the host's own code, on its own stack. */
    ((void(__cdecl*)(const char*, int))OPEN_ARCHIVE)("data.tre", 1);
    standin_check(raised == 1 && handled == 1, "the archive routine called by the host handles its own exception");
    standin_check(valid_chains == 1 && reached_outer == 1,
          "called by the host: its chain is valid and what it passes on reaches the host's handler");

    /* The host's start-up site with its FPU set up: the start-up hook calls the archive
     * routine from its handler. */
    const DWORD chain = seh_tib(0), base = seh_tib(4), limit = seh_tib(8);
    raised = handled = cw_wrong = valid_chains = passed_on = reached_outer = 0;
    unsigned short cw_before = HOST_CW, cw_ours, cw_after = 0;
    double one = 0, pi = 0;
    __asm__ volatile(
        "fnstcw %[ours]\n\t"
        "fldcw %[cw]\n\t"
        "fld1\n\t"
        "fldpi\n\t"
        "call *%[site]\n\t"
        "fnstcw %[after]\n\t"
        "fstpl %[pi]\n\t"
        "fstpl %[one]\n\t"
        "fldcw %[ours]"
        : [ours] "=m"(cw_ours), [after] "=m"(cw_after), [pi] "=m"(pi), [one] "=m"(one)
        : [cw] "m"(cw_before), [site] "r"(STARTUP_SITE)
        : "eax", "ecx", "edx", "memory", "cc");
    printf("start-up: %d exception(s) raised in the archive routine, %d handled by its own handler\n", raised,
           handled);
    printf("FPU control word: host 0x%04x, in the routine the handler called 0x%04x, host after 0x%04x\n",
           HOST_CW, cw_seen, cw_after);
    printf(
        "start-up: %d of %d chain(s) valid as Windows checks them before it dispatches, %d of %d passed-on "
        "exception(s) reached the host's handler\n",
        valid_chains, raised, reached_outer, passed_on);
    if (bad_record)
        printf("first invalid record 0x%08lx, stack limits 0x%08lx-0x%08lx\n", (unsigned long)bad_record,
               (unsigned long)bad_limit, (unsigned long)bad_base);
    standin_check(raised > 0 && handled == raised,
          "start-up went on: the routine's own handler took every exception");
    standin_check(raised > 0 && valid_chains == raised, "every chain the routine raised along was valid");
    standin_check(passed_on == raised && reached_outer == passed_on,
          "every exception the routine passed on reached the host's handler further out");
    standin_check(cw_wrong == 0, "the routine the start-up hook called ran at the host's control word");
    standin_check(cw_after == HOST_CW && one == 1.0 && pi > 3.14159 && pi < 3.1416,
          "the host has its control word and FPU stack back");
    standin_check(seh_tib(0) == chain && seh_tib(4) == base && seh_tib(8) <= limit,
          "the host has its exception chain and stack limits back");
    __asm__ volatile("movl %0, %%fs:0" : : "r"(outer.next) : "memory");
    printf("%d failure(s)\n", standin_failures);
    fflush(stdout);
    TerminateProcess(GetCurrentProcess(), standin_failures ? 1 : 0);
    return standin_failures ? 1 : 0;
}
