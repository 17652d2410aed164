/* A stand-in for the game's executable (image over 0x400000-0x600000, importing
 * tessaral.dll by the four names) that plays a DivX movie through its movie-frame routine
 * at 0x4b50f0, whose entry the extension patched at attach, with the player's own movie
 * decoder "divx.dll" beside it (a stand-in that checks its exception chain as Windows'
 * validation does, and raises and handles an exception of its own on start-up and on every
 * frame). The decoder is code that is not the extension's: it runs as host code does, on
 * the thread's stack with the thread's limits, so every chain it sees is valid and its own
 * exceptions are handled. The movie's three frames come out in turn. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "seh_chain.h"

/* The host's code: int3 everywhere; the attach writes the movie routine's entry. */
__asm__(
    ".section .host,\"xr\"\n"
    ".fill 0x600000-0x401000,1,0xcc\n"
    ".text\n");

extern int* imp_n __asm__("\"__imp_?nQelvan@@3HA\"");

#define MOVIE_FRAME 0x4b50f0
#define WIDTH 96
#define HEIGHT 16

static EXCEPTION_DISPOSITION __cdecl outer_handler(EXCEPTION_RECORD* rec, void* frame, CONTEXT* context, void* dc) {
    (void)rec, (void)frame, (void)context, (void)dc;
    return ExceptionContinueSearch;
}

/* Frame i: one colour (blue, green, red) for the whole picture. */
static const unsigned char colours[3][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}};
static const unsigned short expected565[3] = {0xF800, 0x07E0, 0x001F};

int main(void) {
    standin_check(*imp_n == 0, "tessaral.dll is loaded and attached");
    HMODULE divx = GetModuleHandleA("divx.dll");
    void (*counts)(int*) = divx ? (void (*)(int*))(void (*)(void))GetProcAddress(divx, "decore_counts") : NULL;
    standin_check(counts != NULL, "the extension loaded divx.dll at attach");
    if (!counts) goto done;

    CreateDirectoryA("divx", NULL);
    FILE* movie = fopen("divx\\standin.div", "wb");
    for (int i = 0; movie && i < 3; ++i) {
        const unsigned length = 3;
        fwrite(&length, 4, 1, movie);
        fwrite(colours[i], 1, 3, movie);
    }
    if (movie) fclose(movie);

    /* The host's own handler, further out on the thread's stack. */
    struct seh_registration outer;
    outer.handler = (void*)outer_handler;
    __asm__ volatile("movl %%fs:0, %0" : "=r"(outer.next));
    __asm__ volatile("movl %0, %%fs:0" : : "r"(&outer) : "memory");
    const DWORD chain = (DWORD)(UINT_PTR)&outer;

    static unsigned char object[0x40], request[0x40];
    object[0x30] = 6; /* 5-6-5 */
    *(unsigned short*)(request + 0) = WIDTH;
    *(unsigned short*)(request + 2) = HEIGHT;
    memcpy(request + 8, "DIVX", 4);
    strcpy((char*)request + 0x10, "standin.div");
    void(__cdecl * frame_routine)(void*, void*) = (void(__cdecl*)(void*, void*))MOVIE_FRAME;
    int shown = 0;
    for (int i = 0; i < 3; ++i) {
        *(int*)(request + 0xC) = i;
        frame_routine(object, request);
        const unsigned short* picture = *(const unsigned short**)(object + 0x10);
        const unsigned short first = picture ? picture[0] : 0, last = picture ? picture[WIDTH * HEIGHT - 1] : 0;
        printf("frame %d: first pixel 0x%04x, last 0x%04x (0x%04x wanted)\n", i, first, last, expected565[i]);
        if (picture && first == expected565[i] && last == expected565[i]) ++shown;
    }
    DWORD head;
    __asm__ volatile("movl %%fs:0, %0" : "=r"(head));
    __asm__ volatile("movl %0, %%fs:0" : : "r"(outer.next) : "memory");

    int c[5];
    counts(c);
    printf("decore: %d call(s), %d with a valid chain; %d exception(s) raised, %d handled by its own frame; %d frame(s)\n",
           c[0], c[1], c[2], c[3], c[4]);
    standin_check(shown == 3, "the movie's three frames came out in turn");
    standin_check(c[0] > 0 && c[1] == c[0], "every chain decore saw was one Windows' validation accepts");
    standin_check(c[2] >= 5 && c[3] == c[2], "decore's own exceptions, at start-up and on every frame, were handled");
    standin_check(head == chain, "the host has its exception chain back");
done:
    printf("%d failure(s)\n", standin_failures);
    fflush(stdout);
    TerminateProcess(GetCurrentProcess(), standin_failures ? 1 : 0);
    return standin_failures ? 1 : 0;
}
