/* A stand-in for the game's executable (image over 0x400000-0x600000, importing
 * tessaral.dll by the four names) that plays a DivX movie through its movie-frame routine
 * at 0x4b50f0, whose entry the extension patched at attach, with the player's own movie
 * decoder "divx.dll" beside it (a stand-in that checks its exception chain as Windows'
 * validation does, and raises and handles an exception of its own on start-up and on every
 * frame). The decoder is code that is not the extension's: it runs as host code does, on
 * the thread's stack with the thread's limits, so every chain it sees is valid and its own
 * exceptions are handled. The movie's three frames come out in turn. Then the decoder
 * raises in a movie's start, in its initialisation or its output's set-up, and a catch of
 * the host's above the movie routine takes the exception and unwinds past the extension's
 * frames (their C++ cleanups do not run on an SEH unwind): that movie's later frames reach
 * no decoder and change no picture, and the next movie plays. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "host_catch.h"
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

/* A catch of the host's: takes the decoder's passed-on exception, unwinds the chain to its
 * own record and resumes where it was set up, as a compiler's __except does. */
#define PASSED_ON_CODE 0xe0000045

struct host_catch {
    struct seh_registration record;
    ResumePoint resume;
};
static int caught_by_host;

static EXCEPTION_DISPOSITION __cdecl catch_handler(EXCEPTION_RECORD* rec, void* frame, CONTEXT* context, void* dc) {
    (void)context, (void)dc;
    if (rec->ExceptionCode != PASSED_ON_CODE || (rec->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)))
        return ExceptionContinueSearch;
    ++caught_by_host;
    RtlUnwind(frame, NULL, rec, NULL);
    tess_test_resume(&((struct host_catch*)frame)->resume);
}

typedef void(__cdecl* frame_routine_fn)(void*, void*);

/* One request through the movie routine under the host's catch. */
static void request_under_catch(frame_routine_fn routine, void* object, void* request) {
    struct host_catch c;
    c.record.handler = (void*)catch_handler;
    __asm__ volatile("movl %%fs:0, %0" : "=r"(c.record.next));
    __asm__ volatile("movl %0, %%fs:0" : : "r"(&c.record) : "memory");
    if (tess_test_save(&c.resume) == 0) routine(object, request);
    __asm__ volatile("movl %0, %%fs:0" : : "r"(c.record.next) : "memory");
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
    frame_routine_fn frame_routine = (frame_routine_fn)MOVIE_FRAME;
    int shown = 0;
    for (int i = 0; i < 3; ++i) {
        *(int*)(request + 0xC) = i;
        frame_routine(object, request);
        const unsigned short* picture = *(const unsigned short**)(object + 0x10);
        const unsigned short first = picture ? picture[0] : 0, last = picture ? picture[WIDTH * HEIGHT - 1] : 0;
        printf("frame %d: first pixel 0x%04x, last 0x%04x (0x%04x wanted)\n", i, first, last, expected565[i]);
        if (picture && first == expected565[i] && last == expected565[i]) ++shown;
    }
    int c[7];
    counts(c);
    printf("decore: %d call(s), %d with a valid chain; %d exception(s) raised, %d handled by its own frame; %d frame(s)\n",
           c[0], c[1], c[2], c[3], c[4]);
    standin_check(shown == 3, "the movie's three frames came out in turn");
    standin_check(c[0] > 0 && c[1] == c[0], "every chain decore saw was one Windows' validation accepts");
    standin_check(c[2] >= 5 && c[3] == c[2], "decore's own exceptions, at start-up and on every frame, were handled");

    /* Starts that the decoder's exception cuts short, caught by the host above the routine. */
    void (*raise_at)(long) = (void (*)(long))(void (*)(void))GetProcAddress(divx, "decore_raise_at");
    standin_check(raise_at != NULL, "the decoder can be asked to raise");
    static const struct {
        const char* what;
        long option;
    } cuts[] = {{"initialisation", 0x8000}, {"output's set-up", 0x40000}};
    for (int k = 0; raise_at && k < 2; ++k) {
        static unsigned char cut[0x40], next[0x40];
        char line[160];
        memset(cut, 0, sizeof cut), memset(next, 0, sizeof next);
        cut[0x30] = next[0x30] = 6;
        caught_by_host = 0;
        raise_at(cuts[k].option);
        *(int*)(request + 0xC) = 0;
        request_under_catch(frame_routine, cut, request);
        raise_at(-1);
        int before[7], after[7];
        counts(before);
        const unsigned short* picture = *(const unsigned short**)(cut + 0x10);
        const unsigned short shown_before = picture ? picture[0] : 0;
        for (int i = 1; i < 3; ++i) {
            *(int*)(request + 0xC) = i;
            request_under_catch(frame_routine, cut, request);
        }
        counts(after);
        printf("decore raised in the %s: caught above the routine %d time(s); then %d frame(s) decoded, %d before "
               "a whole set-up; first pixel 0x%04x (0x%04x before)\n",
               cuts[k].what, caught_by_host, after[4] - before[4], after[6], picture ? picture[0] : 0, shown_before);
        snprintf(line, sizeof line, "a raise in the decoder's %s reaches the host's catch above the movie routine",
                 cuts[k].what);
        standin_check(caught_by_host == 1 && after[5] == before[5] && before[5] == k + 1, line);
        snprintf(line, sizeof line, "after a start cut short in the %s no frame reaches the decoder", cuts[k].what);
        standin_check(after[4] == before[4] && after[6] == 0, line);
        standin_check(picture && picture[0] == shown_before, "the picture stays the one last shown");
        *(int*)(request + 0xC) = 1;
        request_under_catch(frame_routine, next, request);
        counts(after);
        picture = *(const unsigned short**)(next + 0x10);
        snprintf(line, sizeof line, "after a start cut short in the %s the next movie plays", cuts[k].what);
        standin_check(after[4] == before[4] + 2 && after[6] == 0 && picture && picture[0] == expected565[1] &&
                          picture[WIDTH * HEIGHT - 1] == expected565[1],
                      line);
    }
    counts(c);
    standin_check(c[1] == c[0], "every chain decore saw, in the starts cut short too, was valid");
    standin_check(seh_tib(0) == chain, "the host has its exception chain back");
    __asm__ volatile("movl %0, %%fs:0" : : "r"(outer.next) : "memory");
done:
    printf("%d failure(s)\n", standin_failures);
    fflush(stdout);
    TerminateProcess(GetCurrentProcess(), standin_failures ? 1 : 0);
    return standin_failures ? 1 : 0;
}
