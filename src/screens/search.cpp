#include "screens/search.h"

#include "console/console.h"

std::string searchPattern;

std::string readPattern(std::string_view prompt, size_t capacity) {
    print(prompt);
    return readLine(capacity);
}

std::string upperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}
