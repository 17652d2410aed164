// A plain text log: each record is the class name, the method name, the level's
// prefix with the text, and an empty line; line ends are CR LF.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tess/game_files.h"

namespace vkr {

enum LogLevel : int32_t { Note = 0, Warning = 1, Fatal = 2 };

class Logger {
public:
    // Creates (replaces) the log file; with minLevel <= 0 writes an opening record.
    Logger(const std::string& fileName, int32_t minLevel);
    // With minLevel <= 0 writes a closing record, then closes the file.
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // Writes one record when level >= the minimum level; a Fatal call flushes the file
    // whether or not the record was written. Texts are written literally.
    void Log(const std::string& className, const std::string& methodName, const std::string& text,
             int32_t level);

    bool IsOpen() const { return file_ != nullptr; }

private:
    void WriteRecord(std::string_view className, std::string_view methodName, std::string_view prefix,
                     std::string_view text);
    void Put(std::string_view s);

    int32_t minLevel_;
    tess::GameFile file_;
};

}  // namespace vkr
