/* A stand-in for the player's movie decoder "divx.dll": its one entry decore(handle, option,
 * p1, p2) does what decoders of its time do. On every call it first checks the thread's
 * exception chain by the rules of Windows' validation (SEHOP) before it dispatches
 * (seh_chain.h); then, at start-up (the memory query and the initialisation) and on every
 * frame, it raises an SEH exception that a frame of its own takes, as a CPU-feature test
 * under SEH would. A frame's picture is filled with the
 * colour held in its first three bytes (blue, green, red). Asked to (decore_raise_at), it
 * raises at one option an exception of no frame of its own, which the caller's catch takes,
 * so that its set-up never finishes; it counts the frames it is asked for before its set-up
 * (the initialisation, the output and the post-processing) was whole. The counts are read
 * back by the program through decore_counts. */
#include <string.h>
#include <windows.h>

#include "seh_chain.h"

#define OWN_CODE 0xe0000044
#define PASSED_ON_CODE 0xe0000045

struct frame_record {
    unsigned char* bmp;
    const unsigned char* bitstream;
    int length;
    int render_flag;
    unsigned stride;
};

static int calls, valid_chains, raised, handled, frames;
static int passed_on, frames_before_set_up;
static int width, height;
static long raise_option = -1;
static unsigned set_up; /* one bit each for the initialisation, the output and the post-processing */

static EXCEPTION_DISPOSITION __cdecl own_handler(EXCEPTION_RECORD* rec, void* frame, CONTEXT* context, void* dc) {
    (void)frame, (void)context, (void)dc;
    if (rec->ExceptionCode != OWN_CODE || (rec->ExceptionFlags & EXCEPTION_UNWINDING)) return ExceptionContinueSearch;
    ++handled;
    return ExceptionContinueExecution;
}

static void raise_and_handle(void) {
    struct seh_registration r;
    r.handler = (void*)own_handler;
    __asm__ volatile("movl %%fs:0, %0" : "=r"(r.next));
    __asm__ volatile("movl %0, %%fs:0" : : "r"(&r) : "memory");
    ++raised;
    RaiseException(OWN_CODE, 0, 0, NULL);
    __asm__ volatile("movl %0, %%fs:0" : : "r"(r.next) : "memory");
}

__declspec(dllexport) int __cdecl decore(unsigned long handle, unsigned long option, void* p1, void* p2) {
    (void)handle;
    ++calls;
    if (seh_chain_is_valid()) ++valid_chains;
    if ((long)option == raise_option) {
        ++passed_on;
        RaiseException(PASSED_ON_CODE, 0, 0, NULL);
        return 0;
    }
    switch (option) {
        case 0x4000: { /* the memory the decoder needs: little */
            unsigned* reqs = (unsigned*)p2;
            for (int i = 0; i < 6; ++i) reqs[i] = 4096;
            set_up = 0;
            raise_and_handle();
            break;
        }
        case 0x8000: { /* start: the frame size */
            const int* params = (const int*)p1;
            width = params[0], height = params[1];
            raise_and_handle();
            set_up |= 1;
            break;
        }
        case 0x40000:
            set_up |= 2;
            break;
        case 0x20000:
            set_up |= 4;
            break;
        case 0: { /* a frame: 24-bit rows of width pixels */
            struct frame_record* f = (struct frame_record*)p1;
            if (set_up != 7) ++frames_before_set_up;
            raise_and_handle();
            if (f->length >= 3)
                for (int i = 0; i < width * height; ++i) memcpy(f->bmp + 3 * i, f->bitstream, 3);
            ++frames;
            break;
        }
        default:
            break;
    }
    return 0;
}

/* The option at which the next calls raise the exception passed on; -1: none. */
__declspec(dllexport) void __cdecl decore_raise_at(long option) { raise_option = option; }

__declspec(dllexport) void __cdecl decore_counts(int* out) {
    out[0] = calls, out[1] = valid_chains, out[2] = raised, out[3] = handled, out[4] = frames;
    out[5] = passed_on, out[6] = frames_before_set_up;
}

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    (void)module, (void)reason, (void)reserved;
    return TRUE;
}
