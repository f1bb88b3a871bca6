/*
 * Opens GMime at run time on the first call and hands out a table of its functions, or null when
 * the library or one of the symbols cannot be found. The outcome is kept, so a failed load is not
 * tried again. Threads that call during the load wait for it, and later ones read the table
 * without a lock. The handle stays open because the table points into the library.
 */
#include "mime/gmime_library.h"

#include <dlfcn.h>
#include <mutex>

namespace {

GmimeLibrary library;
bool loaded = false;

template <typename F> bool find(void* handle, const char* name, F& to) {
    to = reinterpret_cast<F>(dlsym(handle, name));
    return to != nullptr;
}

void load() {
    void* h = dlopen("libgmime-3.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!h) return;
    GmimeLibrary& l = library;
    void (*init)() = nullptr;
    // The chain stops at the first missing symbol; a table filled in part stays hidden, as loaded
    // is then false.
    loaded = find(h, "g_mime_init", init) && find(h, "internet_address_list_parse", l.listParse) &&
             find(h, "internet_address_list_length", l.listLength) &&
             find(h, "internet_address_list_get_address", l.listAddress) &&
             find(h, "internet_address_get_name", l.name) &&
             find(h, "internet_address_to_string", l.toString) &&
             find(h, "g_mime_format_options_get_default", l.defaultFormat) &&
             find(h, "internet_address_mailbox_get_addr", l.mailboxAddress) &&
             find(h, "internet_address_group_get_members", l.groupMembers) &&
             find(h, "internet_address_mailbox_get_type", l.mailboxType) &&
             find(h, "internet_address_group_get_type", l.groupType) &&
             find(h, "g_type_check_instance_is_a", l.isA) && find(h, "g_object_unref", l.unref) &&
             find(h, "g_free", l.free);
    if (loaded) init();
}

} // namespace

const GmimeLibrary* gmimeLibrary() {
    static std::once_flag once;
    std::call_once(once, load);
    return loaded ? &library : nullptr;
}
