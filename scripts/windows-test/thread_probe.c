/* Several Windows threads at once: each has a TEB of its own, keeps its own TLS and
 * thread-local values while the others run, and is joined. */
#include <stdio.h>
#include <windows.h>

#define THREADS 4
#define ROUNDS 2000

static DWORD tls_index;

/* NtCurrentTeb(), read as the header's version does (%fs:0x18, the TEB's own address),
 * without the false array-bounds warning GCC 12 gives on that version. */
static void* current_teb(void) {
    void* teb;
    __asm__ volatile("movl %%fs:0x18, %0" : "=r"(teb));
    return teb;
}
static __thread unsigned thread_value;

struct seen {
    void* teb;
    DWORD id;
    int kept;
};

static struct seen seen[THREADS];
static volatile LONG running;

static DWORD WINAPI worker(void* p) {
    const int n = (int)(INT_PTR)p;
    struct seen* s = &seen[n];
    s->teb = current_teb();
    s->id = GetCurrentThreadId();
    TlsSetValue(tls_index, (void*)(INT_PTR)(0x1000 + n));
    thread_value = 0x2000u + (unsigned)n;
    InterlockedIncrement(&running);
    /* All threads hold their values at the same time before any checks its own. */
    for (int wait = 0; running < THREADS && wait < 10000; ++wait) Sleep(1);
    int kept = 1;
    for (int i = 0; i < ROUNDS; ++i) {
        if (TlsGetValue(tls_index) != (void*)(INT_PTR)(0x1000 + n) || thread_value != 0x2000u + (unsigned)n ||
            current_teb() != s->teb)
            kept = 0;
        if (i % 100 == 0) Sleep(0);
    }
    s->kept = kept;
    return 0x77 + n;
}

static int failures;

static void check(int ok, const char* what) {
    printf("%s %s\n", ok ? "ok  " : "FAIL", what);
    if (!ok) ++failures;
}

int main(void) {
    tls_index = TlsAlloc();
    check(tls_index != TLS_OUT_OF_INDEXES, "a TLS index");
    TlsSetValue(tls_index, (void*)0x55);
    thread_value = 0x55;
    HANDLE threads[THREADS];
    int created = 1;
    for (int i = 0; i < THREADS; ++i) {
        threads[i] = CreateThread(NULL, 0, worker, (void*)(INT_PTR)i, 0, NULL);
        if (!threads[i]) created = 0;
    }
    check(created, "the threads were created");
    if (created) {
        check(WaitForMultipleObjects(THREADS, threads, TRUE, 60000) == WAIT_OBJECT_0, "all threads joined");
        int own_teb = 1, exit_codes = 1, kept = 1;
        for (int i = 0; i < THREADS; ++i) {
            DWORD code = 0;
            if (!GetExitCodeThread(threads[i], &code) || code != 0x77u + (DWORD)i) exit_codes = 0;
            if (!seen[i].kept) kept = 0;
            if (seen[i].teb == current_teb() || !seen[i].teb) own_teb = 0;
            for (int j = 0; j < i; ++j)
                if (seen[j].teb == seen[i].teb || seen[j].id == seen[i].id) own_teb = 0;
            CloseHandle(threads[i]);
        }
        check(own_teb, "each thread has a TEB and an id of its own");
        check(kept, "each thread kept its TLS slot and thread-local value");
        check(exit_codes, "each thread's exit code");
    }
    check(TlsGetValue(tls_index) == (void*)0x55 && thread_value == 0x55, "the main thread kept its values");
    printf("%d failure(s)\n", failures);
    fflush(stdout);
    TerminateProcess(GetCurrentProcess(), failures ? 1 : 0);
    return failures ? 1 : 0;
}
