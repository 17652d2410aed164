/* The fix-up library that Wine runs with under qemu-i386, tested on its own in a 32-bit
 * program under the same qemu: linked in ahead of the C library, as the preload is. */
#define _GNU_SOURCE
#include <asm/ldt.h>
#include <errno.h>
#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#ifndef MAP_FIXED_NOREPLACE
/* Older C library headers may lack this flag; defining it lets the no-replace requests below still
   reach the kernel. */
#define MAP_FIXED_NOREPLACE 0x100000
#endif

/* Each check that fails adds one here, and main exits with 1 whenever it is nonzero. */
static int failures;

static void check(int ok, const char* what) {
    printf("%s %s\n", ok ? "ok  " : "FAIL", what);
    if (!ok) ++failures;
}

/* Bit 2 of a selector (the value 4) picks the table: set means the LDT, clear means the GDT. The
   checks below test that bit. */
static uint16_t gs_selector(void) {
    uint16_t sel;
    __asm__ volatile("movw %%gs, %0" : "=r"(sel));
    return sel;
}

/* ---- address space ---- */

static void address_space(void) {
    /* The range 0xf6ff0000 to 0xf700ffff is expected to cross the guest's limit. So the request
       must fail with ENOMEM rather than EEXIST or land somewhere else. */
    void* above = mmap((void*)0xf6ff0000u, 0x20000, PROT_READ,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    check(above == MAP_FAILED && errno == ENOMEM,
          "a fixed mapping reaching above the guest's limit fails with ENOMEM");
    /* Mapping and then unmapping finds an address that is known to be free for the no-replace
       request that follows. */
    void* free_at = mmap(NULL, 0x10000, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    munmap(free_at, 0x10000);
    void* got = mmap(free_at, 0x10000, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    check(got == free_at, "a fixed mapping at a free address lands there");
    void* again = mmap(free_at, 0x10000, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    check(again == MAP_FAILED && errno == EEXIST, "a fixed mapping over a taken address fails with EEXIST");
    munmap(got, 0x10000);
}

/* ---- thread-local storage ---- */

#define THREADS 4
/* On i386 this variable is reached through %gs. If a thread's %gs is reloaded wrongly, it reads
   another thread's value. */
static __thread int own_value;
static volatile int started_count;
static volatile int signalled;

static void on_usr1(int sig) {
    (void)sig;
    ++signalled;
}

struct seen {
    int id;
    int kept;
    uint16_t selector;
};

/* Each worker records its own selector and waits until all threads are up, so every selector is
   live at the same time. It then signals itself 50 times and checks its value after each signal. */
static void* worker(void* p) {
    struct seen* s = p;
    own_value = s->id;
    s->selector = gs_selector();
    __atomic_add_fetch(&started_count, 1, __ATOMIC_SEQ_CST);
    /* The wait is bounded to about five seconds (5000 sleeps of 1 ms), so a thread that never
       starts cannot hang the test. */
    for (int wait = 0; started_count < THREADS && wait < 5000; ++wait) usleep(1000);
    int kept = 1;
    for (int i = 0; i < 50; ++i) {
        /* A signal's return reloads %gs from its selector. */
        pthread_kill(pthread_self(), SIGUSR1);
        if (own_value != s->id) kept = 0;
        sched_yield();
    }
    s->kept = kept;
    return NULL;
}

static void threads(void) {
    struct user_desc d;
    memset(&d, 0, sizeof d);
    /* An entry number of -1 asks for any free GDT entry. The library under test is expected to
       refuse the call outright. */
    d.entry_number = (unsigned)-1;
    errno = 0;
    check(syscall(SYS_set_thread_area, &d) == -1 && errno == ENOSYS,
          "set_thread_area is refused with ENOSYS");
    check((gs_selector() & 4) != 0, "the main thread's %gs is an LDT selector");

    signal(SIGUSR1, on_usr1);
    own_value = 100;
    pthread_t t[THREADS];
    struct seen seen[THREADS];
    int created = 1;
    for (int i = 0; i < THREADS; ++i) {
        seen[i] = (struct seen){.id = i + 1};
        if (pthread_create(&t[i], NULL, worker, &seen[i]) != 0) created = 0;
    }
    check(created, "the threads were created");
    if (!created) return;
    for (int i = 0; i < THREADS; ++i) pthread_join(t[i], NULL);
    int kept = 1, private = 1;
    for (int i = 0; i < THREADS; ++i) {
        if (!seen[i].kept) kept = 0;
        /* A worker's selector fails the check if it is a GDT selector, if it equals the main
           thread's, or if it equals an earlier worker's. */
        if (!(seen[i].selector & 4) || seen[i].selector == gs_selector()) private = 0;
        for (int j = 0; j < i; ++j)
            if (seen[j].selector == seen[i].selector) private = 0;
    }
    check(private, "each thread's %gs is an LDT entry of its own");
    check(kept, "each thread kept its thread-local value across signals");
    check(own_value == 100 && signalled == THREADS * 50,
          "the main thread kept its value; every signal arrived");
}

/* ---- fault signals ---- */

static sigjmp_buf back;
static volatile long seen_trap;
static volatile int seen_df;

/* The handler reads EFLAGS on entry, where bit 0x400 is the direction flag, so the INT3 case shows
   whether the flag was cleared before the handler ran. */
static void on_fault(int sig, siginfo_t* info, void* context) {
    (void)sig;
    (void)info;
    unsigned long flags;
    __asm__ volatile("pushfl; popl %0" : "=r"(flags));
    seen_df = (flags & 0x400) != 0;
    seen_trap = ((ucontext_t*)context)->uc_mcontext.gregs[REG_TRAPNO];
    siglongjmp(back, 1);
}

/* These are volatile so the compiler cannot fold the division or the store. The value 16 is an
   address inside the first page. */
static volatile int zero, seven = 7;
static volatile uintptr_t unmapped = 16;

static void fault_signals(void) {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = on_fault;
    /* SA_NODEFER leaves the signal unblocked while its handler runs, because the handler leaves
       with siglongjmp. */
    sa.sa_flags = SA_SIGINFO | SA_NODEFER;
    for (int sig = 1; sig < 32; ++sig)
        if (sig == SIGFPE || sig == SIGTRAP || sig == SIGSEGV || sig == SIGILL) sigaction(sig, &sa, NULL);

    static const struct {
        const char* what;
        int kind;
        long trap;
    } cases[] = {
        {"an integer divide by zero reports trap 0", 0, 0},
        {"an INT3 reports trap 3, with the direction flag cleared", 1, 3},
        {"a write to an unmapped page reports trap 14", 2, 14},
        {"an invalid opcode reports trap 6", 3, 6},
    };
    for (unsigned i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        /* The sentinels make a case whose handler never ran fail the check on both the trap number
           and the direction flag. */
        seen_trap = -1;
        seen_df = 1;
        if (sigsetjmp(back, 1) == 0) {
            switch (cases[i].kind) {
                case 0: {
                    volatile int r = seven / zero;
                    (void)r;
                    break;
                }
                case 1:
                    __asm__ volatile("std; int3; cld");
                    break;
                case 2:
                    *(volatile int*)unmapped = 1;
                    break;
                default:
                    __asm__ volatile("ud2");
                    break;
            }
        }
        /* The INT3 case jumps out before its own cld runs, so the flag is cleared here. */
        __asm__ volatile("cld");
        if (seen_trap != cases[i].trap || seen_df)
            printf("     trap %ld, direction flag %d\n", (long)seen_trap, seen_df);
        check(seen_trap == cases[i].trap && !seen_df, cases[i].what);
    }
}

int main(void) {
    /* Output is unbuffered so lines that were already printed still appear if the process dies on
       an unhandled fault. */
    setvbuf(stdout, NULL, _IONBF, 0);
    address_space();
    threads();
    fault_signals();
    printf("%d failure(s)\n", failures);
    return failures ? 1 : 0;
}
