// GMime, loaded when an address list is first read: only composing needs
// it, and linking it would load some twenty libraries at every start.
#pragma once

#include <gmime/gmime.h>

struct GmimeLibrary {
    InternetAddressList* (*listParse)(GMimeParserOptions*, const char*);
    int (*listLength)(InternetAddressList*);
    InternetAddress* (*listAddress)(InternetAddressList*, int);
    const char* (*name)(InternetAddress*);
    char* (*toString)(InternetAddress*, GMimeFormatOptions*, gboolean);
    GMimeFormatOptions* (*defaultFormat)();
    const char* (*mailboxAddress)(InternetAddressMailbox*);
    InternetAddressList* (*groupMembers)(InternetAddressGroup*);
    GType (*mailboxType)();
    GType (*groupType)();
    gboolean (*isA)(GTypeInstance*, GType);
    void (*unref)(gpointer);
    void (*free)(gpointer);

    bool isMailbox(InternetAddress* a) const {
        return isA(reinterpret_cast<GTypeInstance*>(a), mailboxType());
    }
    bool isGroup(InternetAddress* a) const {
        return isA(reinterpret_cast<GTypeInstance*>(a), groupType());
    }
};

// The library set up (g_mime_init), or null when it cannot be loaded.
const GmimeLibrary* gmimeLibrary();
