/* A stand-in for the game's executable: its image covers 0x400000-0x600000 as the
 * game's does (execute/read pages, as the game's code is), and it imports tessaral.dll by
 * the four names the game imports, so Windows' loader loads the library and runs its entry
 * point before main. main then checks what the attach left in the image. */
#include <windows.h>

#include <stdio.h>
#include <string.h>

/* The host's code range: int3 everywhere, 0x401000 up to 0x600000. */
__asm__(".section .host,\"xr\"\n"
        ".globl _host_code\n"
        "_host_code:\n"
        ".fill 0x1ff000,1,0xcc\n"
        ".text\n");

/* The imports, by the decorated names. */
extern void* imp_construct __asm__("\"__imp_??0CQelvan@@QAE@XZ\"");
extern void* imp_assign __asm__("\"__imp_??4CQelvan@@QAEAAV0@ABV0@@Z\"");
extern void* imp_fn __asm__("\"__imp_?fnQelvan@@YAHXZ\"");
extern int* imp_n __asm__("\"__imp_?nQelvan@@3HA\"");

typedef void* (__attribute__((thiscall)) * construct_fn)(void* self);
typedef void* (__attribute__((thiscall)) * assign_fn)(void* self, const void* other);
typedef int (*int_fn)(void);

static int failures;

static void check(int ok, const char* what) {
    printf("%s %s\n", ok ? "ok  " : "FAIL", what);
    if (!ok) ++failures;
}

static const unsigned char* at(DWORD a) { return (const unsigned char*)(UINT_PTR)a; }


static int protection_is(DWORD a, DWORD want) {
    MEMORY_BASIC_INFORMATION info;
    return VirtualQuery((void*)(UINT_PTR)a, &info, sizeof info) == sizeof info && info.Protect == want;
}

int main(void) {
    unsigned char object = 0x11, source = 0x5a;
    check(((construct_fn)imp_construct)(&object) == &object, "the constructor gives the object's address in EAX");
    check(((assign_fn)imp_assign)(&object, &source) == &object && object == 0x5a,
          "the assignment copies the byte and gives the object");
    check(((int_fn)imp_fn)() == 42, "fnQelvan gives 42");
    check(*imp_n == 0, "nQelvan is 0");

    static const unsigned char call_form[] = {0x90, 0x68, 0xa8, 0xac, 0x43, 0x00, 0x68};
    check(memcmp(at(0x43ac4e), call_form, sizeof call_form) == 0 && at(0x43ac4e)[11] == 0xc3,
          "the start-up hook's call form at 0x43ac4e");
    static const unsigned char entry_tail[] = {0xc3, 0, 0, 0, 0, 0xc3};
    check(at(0x449250)[0] == 0x90 && at(0x449250)[1] == 0x68 && memcmp(at(0x449256), entry_tail, 6) == 0,
          "the font override's entry form at 0x449250");
    check(at(0x4854e6)[0] == 0xe9, "the script dispatch jump at 0x4854e6");
    check(at(0x4b50f0)[0] == 0x90 && at(0x4b50f0)[1] == 0xe9 && at(0x4b50f0)[6] == 0xc3,
          "the movie frame routine's nop-jump-ret at 0x4b50f0");
    check(protection_is(0x43ac4e, PAGE_EXECUTE_READ) && protection_is(0x449250, PAGE_EXECUTE_READ),
          "the patched code pages are execute/read again");
    check(at(0x43ac4e - 1)[0] == 0xcc && at(0x43ac4e + 12)[0] == 0xcc, "the bytes around a site are the host's");
    printf("%d failure(s)\n", failures);
    return failures ? 1 : 0;
}
