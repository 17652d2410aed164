/*
 * Records go to a file opened at construction; Log filters them by level and flushes on Fatal,
 * while WriteRecord lays out each four-line record through Put.
 */
#include "vkr/logger.h"

namespace vkr {
namespace {

const char* PrefixOf(int32_t level) {
    switch (level) {
        case Note: return "note: ";
        case Warning: return "warning: ";
        case Fatal: return "FATAL: ";
        // Unknown levels write the text with no prefix.
        default: return "";
    }
}

// Log files are Windows text files.
constexpr const char* kLineEnd = "\r\n";

}  // namespace

Logger::Logger(const std::string& fileName, int32_t minLevel)
    : minLevel_(minLevel), file_(tess::OpenGameFile(fileName, "wb")) {
    // When the file failed to open, WriteRecord returns early, so a failed open only drops
    // records.
    if (minLevel_ <= 0) WriteRecord("Logger", "Constructor", "note: ", "Log file opened successfully");
}

Logger::~Logger() {
    if (minLevel_ <= 0) WriteRecord("Logger", "Destructor", "note: ", "Closing log file");
}

void Logger::Log(const std::string& className, const std::string& methodName, const std::string& text,
                 int32_t level) {
    if (!file_) return;
    if (level >= minLevel_) WriteRecord(className, methodName, PrefixOf(level), text);
    if (level == Fatal) std::fflush(file_.get());
}

void Logger::WriteRecord(std::string_view className, std::string_view methodName, std::string_view prefix,
                         std::string_view text) {
    if (!file_) return;
    Put(className);
    Put(kLineEnd);
    Put(methodName);
    Put(kLineEnd);
    Put(prefix);
    Put(text);
    Put(kLineEnd);
    Put(kLineEnd);
}

void Logger::Put(std::string_view s) {
    // Empty pieces are skipped, but their line ends are still written, so an empty class name
    // leaves a blank line.
    if (!s.empty()) std::fwrite(s.data(), 1, s.size(), file_.get());
}

}  // namespace vkr
