/*
 * Keeps one process-wide handler for failed checks, starting with a stderr printer;
 * SetCheckHandler swaps it, and ReportFailedCheck forwards each failure to it.
 */
#include "vkr/check.h"

#include <cstdio>

namespace vkr {
namespace {

void DefaultHandler(const char* expression, const char* file, int line) {
    std::fprintf(stderr, "VKRUtil check failed: %s, file %s, line %d\n", expression, file, line);
}

CheckHandler currentHandler = DefaultHandler;

}  // namespace

void ReportFailedCheck(const char* expression, const char* file, int line) {
    // Null texts become empty strings, so a handler never receives a null pointer.
    currentHandler(expression ? expression : "", file ? file : "", line);
}

CheckHandler SetCheckHandler(CheckHandler handler) {
    CheckHandler previous = currentHandler;
    currentHandler = handler ? handler : DefaultHandler;
    return previous;
}

}  // namespace vkr
