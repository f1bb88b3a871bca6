// The catalogue of groups offered for subscription, filled by LIST.
#include <cstdio>
#include <mutex>

#include "console/console.h"
#include "files/catalogue.h"
#include "mime/mime.h"
#include "nntp/nntp.h"

GroupCatalogue catalogue;

namespace {

// Server text printed before the screen is ours goes to the terminal as it
// stands: no control bytes.
std::string plainText(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
    return out;
}

} // namespace

bool isGroupName(std::string_view name) {
    if (name.empty() || !isValidUtf8(name)) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c <= ' ' || c == 0x7F) return false;
        // C1 controls, U+0080 to U+009F, steer terminals as C0 ones do.
        if (c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) < 0xA0)
            return false;
    }
    return true;
}

void readGroupRows(Connection& c, CatalogueRows& rows, size_t limit, bool dots) {
    std::string block, row;
    do {
        readTextResponse(c, block);
        size_t taken = 0;
        forEachLine(block, [&](std::string_view line) {
            if (static_cast<size_t>(rows.count()) >= limit) return false;
            ++taken;
            if (!line.empty() && line[0] == '.') line.remove_prefix(1); // dot-stuffed
            std::string_view name = line.substr(0, line.find_first_of(" \t"));
            if (!isGroupName(name)) return true;
            row.assign(1, ' ');
            row += name;
            rows.add(row);
            return true;
        });
        if (dots && taken > 0) print(std::string(taken, '.'));
    } while (c.responseTruncated);
}

// Under the lock: the loader may still be closing its connection. A refusal
// announces no block: it is shown and nothing is waited for.
bool listAllGroups(CatalogueRows& rows) {
    std::string line;
    {
        std::lock_guard<std::mutex> g(connectionLock);
        sendCommand(foregroundConnection, "LIST\r\n");
        if (isPositive(readStatusLine(foregroundConnection, line))) {
            // A full catalogue is the rule: no growing in steps.
            rows.reserve(listedRowsLimit, size_t{listedRowsLimit} * 32);
            readGroupRows(foregroundConnection, rows, listedRowsLimit, true);
            return true;
        }
    }
    print("\n\nNews server failed on LIST command\n" + plainText(line) +
          "\nPress any key to continue\n");
    waitForKey();
    return false;
}
