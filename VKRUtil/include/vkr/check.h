// Checks that stay active in every build: a failed check is reported with its
// expression, source file and line, and the program carries on.
#pragma once

namespace vkr {

using CheckHandler = void (*)(const char* expression, const char* file, int line);

// Reports one failed check through the current handler (by default a line on stderr).
void ReportFailedCheck(const char* expression, const char* file, int line);

// Installs a handler for failed checks and returns the previous one; null restores the default.
CheckHandler SetCheckHandler(CheckHandler handler);

}  // namespace vkr

// VKR_CHECK(cond): reports the expression's text when cond is false; evaluates to cond.
#define VKR_CHECK(cond) ::vkr::detail::Check(static_cast<bool>(cond), #cond, __FILE__, __LINE__)
// VKR_CHECK_TEXT(cond, text): the same with a report text of its own.
#define VKR_CHECK_TEXT(cond, text) ::vkr::detail::Check(static_cast<bool>(cond), text, __FILE__, __LINE__)

namespace vkr::detail {
inline bool Check(bool ok, const char* expression, const char* file, int line) {
    if (!ok) ReportFailedCheck(expression, file, line);
    return ok;
}
}  // namespace vkr::detail
