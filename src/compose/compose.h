// Composition: posting, follow-up, mail reply and cancellation.
#pragma once

#include <string>

// Composes a new article for the group in the editor and posts it. The
// caller holds connectionLock.
void postNewArticle(const std::string& group);

// Posts a prepared file (-p); the exit status: 0 posted, 1 not.
int postPreparedFile(const std::string& path);

// On the article shown by the viewer (articleView). The caller of followUp
// holds connectionLock; cancelArticle asks first and takes the lock itself.
void followUp();
void replyByMail();
void cancelArticle();
