// The full-screen parts of the reader.
#pragma once

#include <string>

// The main screen; returns when the user quits or no group has entries.
void runHeadersScreen();

// Results of the article viewer.
enum ViewerResult { viewerBack = 0, viewerNext = 1, viewerPrevious = -1, viewerDelete = 2 };

// Shows one article of a group and runs its keys.
int viewArticle(const std::string& group, long number);
