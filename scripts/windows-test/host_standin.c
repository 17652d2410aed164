/* A stand-in for the game's executable: its image covers 0x400000-0x600000 as the
 * game's does (execute/read pages, as the game's code is), and it imports tessaral.dll by
 * the four names the game imports, so Windows' loader loads the library and runs its entry
 * point before main. main then checks what the attach left in the image. */
#include <windows.h>

#include <stdio.h>
#include <string.h>

/* The host's code range, 0x401000 up to 0x600000: int3 everywhere but for the body of the
 * movie-frame routine after the bytes its patch covers (0x4b50f7): it marks the request
 * (+0x14 := 0xdeadbeef), then leaves as the routine's prologue wants (pop ebx, pop ebp,
 * ret; the caller removes the two arguments). */
__asm__(".section .host,\"xr\"\n"
        ".fill 0x4b50f7-0x401000,1,0xcc\n"
        ".byte 0xc7,0x43,0x14,0xef,0xbe,0xad,0xde,0x5b,0x5d,0xc3\n"
        ".fill 0x600000-0x4b50f7-10,1,0xcc\n"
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


static DWORD le32(DWORD a) { return at(a)[0] | at(a)[1] << 8 | at(a)[2] << 16 | (DWORD)at(a)[3] << 24; }

/* Whether an address lies in tessaral.dll's image (where its entry thunks are). */
static int in_library(DWORD a) {
    const unsigned char* base = (const unsigned char*)GetModuleHandleA("tessaral.dll");
    if (!base) return 0;
    const IMAGE_NT_HEADERS* nt = (const IMAGE_NT_HEADERS*)(base + ((const IMAGE_DOS_HEADER*)base)->e_lfanew);
    return a >= (DWORD)(UINT_PTR)base && a < (DWORD)(UINT_PTR)base + nt->OptionalHeader.SizeOfImage;
}

typedef void (*movie_frame_fn)(void* object, void* request);

static int protection_is(DWORD a, DWORD want) {
    MEMORY_BASIC_INFORMATION info;
    return VirtualQuery((void*)(UINT_PTR)a, &info, sizeof info) == sizeof info && info.Protect == want;
}

int main(void) {
    unsigned char placeholder = 0x11, source = 0x5a;
    check(((construct_fn)imp_construct)(&placeholder) == &placeholder, "the constructor gives the object's address in EAX");
    check(((assign_fn)imp_assign)(&placeholder, &source) == &placeholder && placeholder == 0x5a,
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
    check(in_library(le32(0x446379)) && at(0x446378)[0] == 0x68 && at(0x44637d)[0] == 0xc3,
          "the event count push-ret at 0x446378 leads into tessaral.dll");
    check(in_library(0x4854e6 + 5 + le32(0x4854e7)), "the script dispatch jump leads into tessaral.dll");

    /* The host calls its movie-frame routine with a request that is no DivX movie: the
     * patch, the entry thunk and the handler run, the handler fills the movie object and
     * hands the request to the routine's own body, which returns to this caller. */
    unsigned char object[0x40], request[0x40];
    memset(object, 0, sizeof object);
    memset(request, 0, sizeof request);
    request[0] = 0x40; /* width 320 */
    request[1] = 0x01;
    request[2] = 0xf0; /* height 240 */
    memcpy(request + 8, "MPG2", 4);
    ((movie_frame_fn)(UINT_PTR)0x4b50f0)(object, request);
    DWORD height, width, mark;
    memcpy(&height, object + 4, 4);
    memcpy(&width, object + 8, 4);
    memcpy(&mark, request + 0x14, 4);
    check(height == 240 && width == 320 && object[0x0c] | object[0x0d] | object[0x0e] | object[0x0f],
          "the movie handler ran and filled the object on its first request");
    check(mark == 0xdeadbeef, "the host routine's own body ran for a request that is no DivX movie");

    check(protection_is(0x43ac4e, PAGE_EXECUTE_READ) && protection_is(0x449250, PAGE_EXECUTE_READ),
          "the patched code pages are execute/read again");
    check(at(0x43ac4e - 1)[0] == 0xcc && at(0x43ac4e + 12)[0] == 0xcc, "the bytes around a site are the host's");
    printf("%d failure(s)\n", failures);
    fflush(stdout);
    TerminateProcess(GetCurrentProcess(), failures ? 1 : 0);
    return failures ? 1 : 0;
}
