/* Preloaded into 32-bit Wine running under qemu-i386 (qemu 7.2), where a few things differ
 * from the kernel that Wine expects:
 * - mmap ignores MAP_FIXED_NOREPLACE and treats the address as a hint, so Wine's
 *   reservation of its address space creeps forward page by page. Here the flag gets its
 *   kernel meaning: the mapping lands at the address or fails with EEXIST, and a request
 *   reaching above the guest's address limit fails at once with ENOMEM.
 * - the trap number in a signal's context is left at -1, and Wine's handler decides by
 *   it. Here it is filled in from the signal before Wine's handler runs, and the direction
 *   flag is cleared as the kernel does on entry to a handler.
 * - qemu keeps one GDT for all guest threads, so the per-thread TLS descriptors that
 *   set_thread_area writes overwrite each other, and any reload of %fs or %gs (Wine's
 *   system call dispatcher, sigreturn) picks up another thread's base. Wine is refused
 *   set_thread_area and keeps its TEB in an LDT entry of each thread; glibc's %gs of every
 *   thread moves into a private LDT entry as well (1-511; Wine's own start at 512).
 * - with %gs in the LDT, glibc's pthread_create asks clone(CLONE_SETTLS) for an LDT index,
 *   which qemu silently refuses, and the child runs on its creator's TLS. Thread creation
 *   therefore runs with %gs in GDT entry 6 holding the creator's own base, one creation at
 *   a time with all signals blocked; the child moves to an LDT entry of its own before it
 *   takes signals or runs its start routine. */
#define _GNU_SOURCE
#include <asm/ldt.h>
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <ucontext.h>
#include <unistd.h>

#ifndef MAP_FIXED_NOREPLACE
#define MAP_FIXED_NOREPLACE 0x100000
#endif

/* qemu-i386 -R 0xf7000000: the guest's addresses end here. */
#define GUEST_LIMIT 0xf7000000u

/* glibc's TLS entry in the GDT and its selector (entry 6, GDT, ring 3). */
#define GDT_TLS_ENTRY 6
#define GDT_TLS_SELECTOR 0x33
/* The LDT entries handed to glibc's %gs; Wine allocates its own from 512 up. */
#define FIRST_SLOT 1
#define SLOT_COUNT 511

typedef long (*syscall_fn)(long, ...);
static syscall_fn real_syscall;

static void find_syscall(void) {
    if (!real_syscall) real_syscall = (syscall_fn)dlsym(RTLD_NEXT, "syscall");
}

/* ---- address space ---- */

typedef void* (*mmap_fn)(void*, size_t, int, int, int, off_t);
typedef void* (*mmap64_fn)(void*, size_t, int, int, int, off64_t);

static int beyond_limit(void* addr, size_t len) {
    const uint64_t start = (uintptr_t)addr;
    return start >= GUEST_LIMIT || len > GUEST_LIMIT - start;
}

static void* placed(void* want, void* got, size_t len) {
    if (got == MAP_FAILED || got == want) return got;
    munmap(got, len);
    errno = EEXIST;
    return MAP_FAILED;
}

void* mmap(void* addr, size_t len, int prot, int flags, int fd, off_t off) {
    static mmap_fn real;
    if (!real) real = (mmap_fn)dlsym(RTLD_NEXT, "mmap");
    if (!(flags & MAP_FIXED_NOREPLACE) || !addr)
        return real(addr, len, prot, flags & ~MAP_FIXED_NOREPLACE, fd, off);
    if (beyond_limit(addr, len)) {
        errno = ENOMEM;
        return MAP_FAILED;
    }
    return placed(addr, real(addr, len, prot, flags & ~MAP_FIXED_NOREPLACE, fd, off), len);
}

void* mmap64(void* addr, size_t len, int prot, int flags, int fd, off64_t off) {
    static mmap64_fn real;
    if (!real) real = (mmap64_fn)dlsym(RTLD_NEXT, "mmap64");
    if (!(flags & MAP_FIXED_NOREPLACE) || !addr)
        return real(addr, len, prot, flags & ~MAP_FIXED_NOREPLACE, fd, off);
    if (beyond_limit(addr, len)) {
        errno = ENOMEM;
        return MAP_FAILED;
    }
    return placed(addr, real(addr, len, prot, flags & ~MAP_FIXED_NOREPLACE, fd, off), len);
}

/* ---- trap numbers ---- */

typedef int (*sigaction_fn)(int, const struct sigaction*, struct sigaction*);

/* Wine's own handlers for the fault signals, called after the trap number is set. */
static void (*handlers[_NSIG])(int, siginfo_t*, void*);

/* The x86 exception behind a fault signal, as the kernel would report it. */
static int trap_number(int sig, const siginfo_t* info) {
    switch (sig) {
        case SIGILL:
            return 6; /* invalid opcode */
        case SIGBUS:
            return 14;
        case SIGSEGV:
            return info->si_code == SEGV_MAPERR || info->si_code == SEGV_ACCERR ? 14 : 13;
        case SIGFPE:
            if (info->si_code == FPE_INTDIV) return 0; /* divide error */
            if (info->si_code == FPE_INTOVF) return 4; /* into */
            return 16;                                 /* x87 floating-point error */
        case SIGTRAP:
            return info->si_code == TRAP_TRACE || info->si_code == TRAP_HWBKPT ? 1 : 3;
    }
    return 13;
}

static void with_trap_number(int sig, siginfo_t* info, void* context) {
    /* The kernel enters a handler with the direction flag clear; qemu leaves it as the
     * interrupted code had it, and Wine's C code copies backwards then. */
    __asm__ volatile("cld");
    ucontext_t* uc = (ucontext_t*)context;
    if (uc->uc_mcontext.gregs[REG_TRAPNO] == -1) uc->uc_mcontext.gregs[REG_TRAPNO] = trap_number(sig, info);
    handlers[sig](sig, info, context);
}

int sigaction(int sig, const struct sigaction* act, struct sigaction* old) {
    static sigaction_fn real;
    if (!real) real = (sigaction_fn)dlsym(RTLD_NEXT, "sigaction");
    const int fault = sig == SIGSEGV || sig == SIGILL || sig == SIGBUS || sig == SIGFPE || sig == SIGTRAP;
    if (!fault || !act || !(act->sa_flags & SA_SIGINFO)) return real(sig, act, old);
    struct sigaction wrapped = *act;
    void (*previous)(int, siginfo_t*, void*) = handlers[sig];
    handlers[sig] = act->sa_sigaction;
    wrapped.sa_sigaction = with_trap_number;
    const int r = real(sig, &wrapped, old);
    if (old && old->sa_sigaction == with_trap_number) old->sa_sigaction = previous;
    return r;
}

/* ---- thread-local storage ---- */

/* Wine reaches set_thread_area through syscall(); refused, it keeps the TEB in the LDT. */
long syscall(long number, ...) {
    find_syscall();
    va_list ap;
    va_start(ap, number);
    long a[6];
    for (int i = 0; i < 6; ++i) a[i] = va_arg(ap, long);
    va_end(ap);
    if (number == SYS_set_thread_area) {
        errno = ENOSYS;
        return -1;
    }
    return real_syscall(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

static uint32_t tls_base(void) {
    uint32_t base;
    __asm__ volatile("movl %%gs:0, %0" : "=r"(base));
    return base;
}

static uint16_t gs_selector(void) {
    uint16_t sel;
    __asm__ volatile("movw %%gs, %0" : "=r"(sel));
    return sel;
}

static void load_gs(uint16_t sel) { __asm__ volatile("movw %0, %%gs" : : "r"(sel) : "memory"); }

static void tls_descriptor(struct user_desc* d, unsigned entry, uint32_t base) {
    memset(d, 0, sizeof *d);
    d->entry_number = entry;
    d->base_addr = base;
    d->limit = 0xfffff;
    d->seg_32bit = 1;
    d->limit_in_pages = 1;
    d->useable = 1;
}

/* The thread owning each LDT slot (kernel thread id), 0 when free, -1 while its thread
 * starts. A slot whose thread no longer exists is taken again. */
static pid_t slot_owner[SLOT_COUNT];
static pthread_mutex_t slot_lock = PTHREAD_MUTEX_INITIALIZER;

static int take_slot(void) {
    find_syscall();
    const pid_t pid = getpid();
    pthread_mutex_lock(&slot_lock);
    int found = -1;
    for (int i = 0; i < SLOT_COUNT && found < 0; ++i) {
        const pid_t owner = __atomic_load_n(&slot_owner[i], __ATOMIC_ACQUIRE);
        if (owner == 0 || (owner > 0 && real_syscall(SYS_tgkill, pid, owner, 0) < 0 && errno == ESRCH))
            found = i;
    }
    if (found >= 0) slot_owner[found] = -1;
    pthread_mutex_unlock(&slot_lock);
    return found;
}

/* Moves the calling thread's %gs, whatever it holds now, into LDT slot `slot`. */
static int move_gs_to_slot(int slot) {
    struct user_desc d;
    tls_descriptor(&d, FIRST_SLOT + slot, tls_base());
    if (real_syscall(SYS_modify_ldt, 0x11, &d, sizeof d) != 0) return -1;
    load_gs((uint16_t)(((FIRST_SLOT + slot) << 3) | 7));
    __atomic_store_n(&slot_owner[slot], (pid_t)real_syscall(SYS_gettid), __ATOMIC_RELEASE);
    return 0;
}

static int move_gs_to_ldt(void) {
    const int slot = take_slot();
    if (slot < 0 || move_gs_to_slot(slot) != 0) {
        fprintf(stderr, "qemu_fixups: no LDT entry for a thread's TLS\n");
        return -1;
    }
    return 0;
}

typedef int (*pthread_create_fn)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

struct thread_start {
    void* (*routine)(void*);
    void* arg;
    sigset_t mask;
    int slot;
};

static void* started(void* p) {
    struct thread_start s = *(struct thread_start*)p;
    free(p);
    /* %gs holds GDT entry 6, which the next creation overwrites: leave it before any
     * signal can reload it. */
    if (s.slot < 0 || move_gs_to_slot(s.slot) != 0)
        fprintf(stderr, "qemu_fixups: a thread stays on the shared TLS entry\n");
    pthread_sigmask(SIG_SETMASK, &s.mask, NULL);
    return s.routine(s.arg);
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*routine)(void*), void* arg) {
    static pthread_create_fn real;
    static pthread_mutex_t creating = PTHREAD_MUTEX_INITIALIZER;
    if (!real) real = (pthread_create_fn)dlsym(RTLD_NEXT, "pthread_create");
    find_syscall();
    struct thread_start* s = malloc(sizeof *s);
    if (!s) return EAGAIN;
    s->routine = routine;
    s->arg = arg;
    s->slot = take_slot();

    sigset_t all, mask;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &mask);
    s->mask = mask;
    pthread_mutex_lock(&creating);
    const uint16_t own = gs_selector();
    struct user_desc d;
    tls_descriptor(&d, GDT_TLS_ENTRY, tls_base());
    int r;
    if (real_syscall(SYS_set_thread_area, &d) == 0) {
        load_gs(GDT_TLS_SELECTOR);
        r = real(thread, attr, started, s);
        load_gs(own);
    } else {
        r = EAGAIN;
    }
    pthread_mutex_unlock(&creating);
    if (r != 0) {
        if (s->slot >= 0) __atomic_store_n(&slot_owner[s->slot], 0, __ATOMIC_RELEASE);
        free(s);
    }
    /* on success the child owns s and frees it */
    pthread_sigmask(SIG_SETMASK, &mask, NULL);
    return r;
}

/* Wine hands its environment to the programs it starts, and those start through a 64-bit
 * shell and qemu, which cannot load this library: it leaves the environment at once (the
 * wrapper puts it back for every 32-bit program). */
__attribute__((constructor)) static void start(void) {
    unsetenv("LD_PRELOAD");
    find_syscall();
    move_gs_to_ldt();
}
