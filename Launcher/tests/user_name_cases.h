// The user name in the code pages a player's Windows may write it in: what is typed, the
// record's bytes, and what the dialog shows when it reads them back.
#pragma once

#include <span>

namespace launcher::testing {

struct UserNameCase {
    unsigned codePage;
    const char* typed;     // UTF-8
    const char* written;   // the bytes between the record's double quotes
    const char* readBack;  // UTF-8
};

inline std::span<const UserNameCase> UserNameCases() {
    static constexpr UserNameCase cases[] = {
        {1252, "Ace Pilot", "Ace\xB0Pilot", "Ace Pilot"},
        {1252, "Zo\xC3\xAB M\xC3\xBCller", "Zo\xEB\xB0M\xFCller", "Zo\xC3\xAB M\xC3\xBCller"},
        {1252, "\xC5\x81ukasz", "?ukasz", "?ukasz"},
        {1252, "say \"hi\"\r\n", "say\xB0hi", "say hi"},
        // Polish: "Łukasz Żółć".
        {1250, "\xC5\x81ukasz \xC5\xBB\xC3\xB3\xC5\x82\xC4\x87", "\xA3ukasz\xB0\xAF\xF3\xB3\xE6",
         "\xC5\x81ukasz \xC5\xBB\xC3\xB3\xC5\x82\xC4\x87"},
        {1250, "Zo\xC3\xAB", "Zo\xEB", "Zo\xC3\xAB"},
        {1250, "\xD0\x98\xD0\xB2", "??", "??"},
        // Russian: "Иван Петров".
        {1251, "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2",
         "\xC8\xE2\xE0\xED\xB0\xCF\xE5\xF2\xF0\xEE\xE2",
         "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2"},
        {1251, "\xC5\x81ukasz \"x\"", "?ukasz\xB0x", "?ukasz x"},
    };
    return cases;
}

}  // namespace launcher::testing
