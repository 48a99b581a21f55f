#pragma once

#include <curl/curl.h>

// libcurl, loaded the first time a transfer needs it rather than with the
// application: it brings some twenty libraries of its own (TLS, Kerberos,
// LDAP, ...) that start-up need not map and relocate. The library is set up
// (curl_global_init) once, when it is loaded.
struct CurlLibrary {
    // Null when libcurl cannot be loaded; the caller reports the transfer failed.
    static const CurlLibrary* shared();

    CURL* (*easy_init)();
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_perform)(CURL*);
    void (*easy_cleanup)(CURL*);
    const char* (*easy_strerror)(CURLcode);
    curl_slist* (*slist_append)(curl_slist*, const char*);
    void (*slist_free_all)(curl_slist*);
    // The multi interface, for transfers that look at a cancel between short waits.
    CURLM* (*multi_init)();
    CURLMcode (*multi_add_handle)(CURLM*, CURL*);
    CURLMcode (*multi_remove_handle)(CURLM*, CURL*);
    CURLMcode (*multi_perform)(CURLM*, int*);
    CURLMcode (*multi_poll)(CURLM*, curl_waitfd*, unsigned int, int, int*);
    CURLMsg* (*multi_info_read)(CURLM*, int*);
    CURLMcode (*multi_cleanup)(CURLM*);
};
