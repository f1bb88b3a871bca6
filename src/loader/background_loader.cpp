// The loader thread: every subscribed group's unread subjects, in table
// order, over the background connection. It works on its own copy of what
// it needs and hands each result over; it never touches the reader's state.
#include <thread>

#include "loader/loader.h"
#include "loader/private.h"

namespace {

void backgroundLoader(std::vector<GroupRequest> groups, LoaderOutput output) {
    Connection& bg = backgroundConnection;
    if (!loadPipelined(bg, groups, output)) {
        output.failed(bg.errorText);
        return;
    }
    sayQuit(bg);
    std::lock_guard<std::mutex> g(connectionLock);
    closeConnection(bg);
}

} // namespace

void startBackgroundLoader(std::vector<GroupRequest> groups, LoaderOutput output) {
    std::thread(backgroundLoader, std::move(groups), std::move(output)).detach();
}
