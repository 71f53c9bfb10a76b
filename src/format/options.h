// How the filter reads its extra option: the names, how they match, the
// default files and the rule that turns a directory into a default file.
// qlxconv predicts from these which exception list a conversion writes.
#pragma once

#include <cstddef>

constexpr size_t kPathBufferSize = 80;  // paths: at most 79 bytes and a terminator
constexpr size_t kMaxPathLength = kPathBufferSize - 1;

inline constexpr char kOptionListToFile[] = "/PE=";   // the exception list, at this path
inline constexpr char kOptionList[] = "/PE";          // the exception list, at its default path
inline constexpr char kOptionListInline[] = "/PC";    // unlisted tokens marked in the text
inline constexpr char kOptionIntermediate[] = "/T=";  // the intermediate file, at this path
inline constexpr char kOptionDefinitions[] = "/F=";

inline constexpr char kDefaultExceptionList[] = "EXCEPT.LST";
inline constexpr char kDefaultIntermediate[] = "QLX99INT.TMP";
inline constexpr char kDefaultDefinitionsList[] = "QLXDEF.LST";

// Only the first three characters are case-folded; every name has all its
// letters among them.
constexpr size_t kOptionFoldedLength = 3;

constexpr char folded_option_char(char c, size_t at) {
    return at < kOptionFoldedLength && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether the option begins with the name, as the filter compares them.
constexpr bool option_matches(const char* option, const char* name) {
    for (size_t i = 0; name[i] != '\0'; ++i) {
        if (option[i] == '\0' || folded_option_char(option[i], i) != name[i]) return false;
    }
    return true;
}

constexpr bool same_text(const char* a, const char* b) {
    for (; *a != '\0' || *b != '\0'; ++a, ++b)
        if (*a != *b) return false;
    return true;
}

// A path value that ends in a directory and one more character names the
// default file in that directory: the character gives way to its name.
constexpr bool names_default_file(const char* value, size_t length) {
    return length >= 2 && (value[length - 2] == '\\' || value[length - 2] == '/');
}
