// ROT13, the old way of hiding a spoiler or a joke in plain sight.
#include "mime/mime.h"

void rot13(std::string& line) {
    for (char& c : line) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>('a' + (c - 'a' + 13) % 26);
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>('A' + (c - 'A' + 13) % 26);
    }
}
