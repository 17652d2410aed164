/* Preloaded into 32-bit Wine running under qemu-i386 (qemu 7.2), where two things differ
 * from the kernel that Wine expects:
 * - mmap ignores MAP_FIXED_NOREPLACE and treats the address as a hint, so Wine's
 *   reservation of its address space creeps forward page by page. Here the flag gets its
 *   kernel meaning: the mapping lands at the address or fails with EEXIST.
 * - the trap number in a signal's context is left at -1, and Wine's handler decides by
 *   it. Here it is filled in from the signal (14 page fault, 13 protection fault, 6
 *   invalid opcode) before Wine's handler runs. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <signal.h>
#include <stddef.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <ucontext.h>

#ifndef MAP_FIXED_NOREPLACE
#define MAP_FIXED_NOREPLACE 0x100000
#endif

/* Wine hands its environment to the programs it starts, and those start through a 64-bit
 * shell and qemu, which cannot load this library: it leaves the environment at once (the
 * wrapper puts it back for every 32-bit program). */
__attribute__((constructor)) static void leave_environment(void) { unsetenv("LD_PRELOAD"); }

typedef void* (*mmap_fn)(void*, size_t, int, int, int, off_t);
typedef void* (*mmap64_fn)(void*, size_t, int, int, int, off64_t);
typedef int (*sigaction_fn)(int, const struct sigaction*, struct sigaction*);

static void* placed(void* want, void* got, size_t len) {
    if (got == MAP_FAILED || got == want) return got;
    munmap(got, len);
    errno = EEXIST;
    return MAP_FAILED;
}

void* mmap(void* addr, size_t len, int prot, int flags, int fd, off_t off) {
    static mmap_fn real;
    if (!real) real = (mmap_fn)dlsym(RTLD_NEXT, "mmap");
    if (!(flags & MAP_FIXED_NOREPLACE) || !addr) return real(addr, len, prot, flags & ~MAP_FIXED_NOREPLACE, fd, off);
    return placed(addr, real(addr, len, prot, flags & ~MAP_FIXED_NOREPLACE, fd, off), len);
}

void* mmap64(void* addr, size_t len, int prot, int flags, int fd, off64_t off) {
    static mmap64_fn real;
    if (!real) real = (mmap64_fn)dlsym(RTLD_NEXT, "mmap64");
    if (!(flags & MAP_FIXED_NOREPLACE) || !addr) return real(addr, len, prot, flags & ~MAP_FIXED_NOREPLACE, fd, off);
    return placed(addr, real(addr, len, prot, flags & ~MAP_FIXED_NOREPLACE, fd, off), len);
}

/* Wine's own handlers for the fault signals, called after the trap number is set. */
static void (*handlers[_NSIG])(int, siginfo_t*, void*);

static void with_trap_number(int sig, siginfo_t* info, void* context) {
    ucontext_t* uc = (ucontext_t*)context;
    if (uc->uc_mcontext.gregs[REG_TRAPNO] == -1) {
        int trap = 13;
        if (sig == SIGILL) trap = 6;
        else if (sig == SIGSEGV && (info->si_code == SEGV_MAPERR || info->si_code == SEGV_ACCERR)) trap = 14;
        else if (sig == SIGBUS) trap = 14;
        uc->uc_mcontext.gregs[REG_TRAPNO] = trap;
    }
    handlers[sig](sig, info, context);
}

int sigaction(int sig, const struct sigaction* act, struct sigaction* old) {
    static sigaction_fn real;
    if (!real) real = (sigaction_fn)dlsym(RTLD_NEXT, "sigaction");
    const int fault = sig == SIGSEGV || sig == SIGILL || sig == SIGBUS;
    if (!fault || !act || !(act->sa_flags & SA_SIGINFO)) return real(sig, act, old);
    struct sigaction wrapped = *act;
    void (*previous)(int, siginfo_t*, void*) = handlers[sig];
    handlers[sig] = act->sa_sigaction;
    wrapped.sa_sigaction = with_trap_number;
    const int r = real(sig, &wrapped, old);
    if (old && old->sa_sigaction == with_trap_number) old->sa_sigaction = previous;
    return r;
}
