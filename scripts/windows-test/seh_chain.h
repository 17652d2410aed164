/* For the Windows test programs (C and C++): the thread's information block, its exception
 * chain checked by the rules of Windows' validation (SEHOP) before it dispatches, and the
 * programs' ok/FAIL lines. The rules: every record 4-aligned and inside the stack limits at
 * fs:[8] and fs:[4], each next one above the last, no handler on the stack, and the chain
 * ending at 0xffffffff with a record whose handler is the system's final handler (the one
 * of the record a new thread starts with). */
#pragma once

#include <stdio.h>
#include <windows.h>

struct seh_registration {
    struct seh_registration* next;
    void* handler;
};

static inline DWORD seh_tib(int offset) {
    DWORD v;
    __asm__ volatile("movl %%fs:(%1), %0" : "=r"(v) : "r"(offset));
    return v;
}

/* The handler of the last record of this thread's chain, or 0 for an empty chain. */
static inline DWORD seh_last_handler(void) {
    DWORD at = seh_tib(0), handler = 0;
    for (int n = 0; at != 0xffffffff && at != 0 && n < 100000; ++n) {
        const struct seh_registration* r = (const struct seh_registration*)(UINT_PTR)at;
        handler = (DWORD)(UINT_PTR)r->handler;
        at = (DWORD)(UINT_PTR)r->next;
    }
    return handler;
}

static inline DWORD WINAPI seh_read_final_handler(void* out) {
    *(DWORD*)out = seh_last_handler();
    return 0;
}

/* The system's final handler, read once from a new thread's chain; 0 when no thread could
 * be made (then no chain is valid). */
static inline DWORD seh_final_handler(void) {
    static DWORD final_handler;
    if (!final_handler) {
        HANDLE t = CreateThread(NULL, 0, seh_read_final_handler, &final_handler, 0, NULL);
        if (t) {
            WaitForSingleObject(t, INFINITE);
            CloseHandle(t);
        }
    }
    return final_handler;
}

/* 0 when the chain from fs:[0] is valid, else the first record that is not. */
static inline DWORD seh_first_invalid_record(void) {
    const DWORD base = seh_tib(4), limit = seh_tib(8), final_handler = seh_final_handler();
    DWORD at = seh_tib(0), last = 0;
    while (at != 0xffffffff) {
        if ((at & 3) || at < limit || at + sizeof(struct seh_registration) > base || at <= last) return at ? at : 1;
        const struct seh_registration* r = (const struct seh_registration*)(UINT_PTR)at;
        const DWORD handler = (DWORD)(UINT_PTR)r->handler;
        if (handler >= limit && handler < base) return at;
        if ((DWORD)(UINT_PTR)r->next == 0xffffffff && (final_handler == 0 || handler != final_handler)) return at;
        last = at;
        at = (DWORD)(UINT_PTR)r->next;
    }
    return last ? 0 : 1; /* a chain without the final record is not valid */
}

static inline int seh_chain_is_valid(void) { return seh_first_invalid_record() == 0; }

/* One line a check; the count of failures ends the program's output. */
static int standin_failures;

static inline void standin_check(int ok, const char* what) {
    printf("%s %s\n", ok ? "ok  " : "FAIL", what);
    fflush(stdout);
    if (!ok) ++standin_failures;
}
