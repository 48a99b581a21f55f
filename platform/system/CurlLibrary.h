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
};
