/* For the Windows test programs (C and C++): the thread's information block, its exception
 * chain checked as Windows' validation (SEHOP) checks it before it dispatches (every record
 * 4-aligned and inside the stack limits at fs:[8] and fs:[4], each next one above the last,
 * the chain ending at 0xffffffff), and the programs' ok/FAIL lines. */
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

/* 0 when the chain from fs:[0] is valid, else the first record that is not. */
static inline DWORD seh_first_invalid_record(void) {
    const DWORD base = seh_tib(4), limit = seh_tib(8);
    DWORD at = seh_tib(0), last = 0;
    while (at != 0xffffffff) {
        if ((at & 3) || at < limit || at + sizeof(struct seh_registration) > base || at <= last) return at ? at : 1;
        last = at;
        at = (DWORD)(UINT_PTR)((const struct seh_registration*)(UINT_PTR)at)->next;
    }
    return 0;
}

static inline int seh_chain_is_valid(void) { return seh_first_invalid_record() == 0; }

/* One line a check; the count of failures ends the program's output. */
static int standin_failures;

static inline void standin_check(int ok, const char* what) {
    printf("%s %s\n", ok ? "ok  " : "FAIL", what);
    fflush(stdout);
    if (!ok) ++standin_failures;
}
