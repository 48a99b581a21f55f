/*
 * Loads libcurl once per process, fills the shared CurlLibrary table from its exported symbols and
 * runs curl_global_init. Callers get either a ready table or null.
 */
#include "platform/system/CurlLibrary.h"

#include <dlfcn.h>
#include <mutex>

namespace {

// The library's run-time name: the soname the development package links against.
constexpr char kCurlLibraryName[] = "libcurl.so.4";

template <typename Function> bool resolve(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

} // namespace

const CurlLibrary* CurlLibrary::shared() {
    static CurlLibrary curl;
    static bool loaded = false;
    static std::once_flag once;
    // Concurrent first callers wait for this one load, and a failure is not retried.
    std::call_once(once, [] {
        void* library = dlopen(kCurlLibraryName, RTLD_NOW | RTLD_LOCAL);
        // A missing library leaves loaded false.
        if (!library)
            return;
        using GlobalInit = CURLcode (*)(long);
        // curl_global_init is needed only here, so it stays out of the table.
        GlobalInit globalInit = nullptr;
        // The chain stops at the first missing symbol, and global init runs only after all of them
        // resolve. loaded is true only if global init also returns CURLE_OK.
        loaded = resolve(library, "curl_global_init", globalInit) &&
                 resolve(library, "curl_easy_init", curl.easy_init) &&
                 resolve(library, "curl_easy_setopt", curl.easy_setopt) &&
                 resolve(library, "curl_easy_perform", curl.easy_perform) &&
                 resolve(library, "curl_easy_cleanup", curl.easy_cleanup) &&
                 resolve(library, "curl_easy_strerror", curl.easy_strerror) &&
                 resolve(library, "curl_slist_append", curl.slist_append) &&
                 resolve(library, "curl_slist_free_all", curl.slist_free_all) &&
                 resolve(library, "curl_multi_init", curl.multi_init) &&
                 resolve(library, "curl_multi_add_handle", curl.multi_add_handle) &&
                 resolve(library, "curl_multi_remove_handle", curl.multi_remove_handle) &&
                 resolve(library, "curl_multi_perform", curl.multi_perform) &&
                 resolve(library, "curl_multi_poll", curl.multi_poll) &&
                 resolve(library, "curl_multi_info_read", curl.multi_info_read) &&
                 resolve(library, "curl_multi_cleanup", curl.multi_cleanup) &&
                 globalInit(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    });
    return loaded ? &curl : nullptr;
}
