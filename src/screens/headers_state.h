// The headers screen's view, shared by its commands.
#pragma once

#include <string>

#include "app/state.h"

struct HeadersView {
    int currentGroup = 0;
    HeaderList* shown = nullptr; // the group's list, or the same-subject list
    HeaderList::iterator topEntry, cursorEntry;
    int topIndex = 0, cursorIndex = 0, entryCount = 0;
    std::string statusLine;
    size_t currField = 0;
};

extern HeadersView hv;

void drawHeaders();
void drawHeaderFrame();
void buildStatusLine();
void updateCurrField();
// Unlinks the cursor's entry; false when the list became empty.
bool removeCursorEntry();
