#pragma once

// The libraries with a process-wide start and stop, owned by main: curl and OpenSSL are started
// when the owner is made; xmlsec (with libxml2) and the PKCS#11 modules start on first use. The
// owner stops them in the reverse order, before main returns: the modules first, so that a
// module's own clean-up (closing its sessions, which may use OpenSSL) runs while everything it
// relies on still stands, then xmlsec, then curl. Static destruction at exit would run them in
// whatever order the libraries registered, after OpenSSL's own exit clean-up.
class BibliotecasDoProcesso {
public:
    BibliotecasDoProcesso();
    ~BibliotecasDoProcesso();
    BibliotecasDoProcesso(const BibliotecasDoProcesso&) = delete;
    BibliotecasDoProcesso& operator=(const BibliotecasDoProcesso&) = delete;
    BibliotecasDoProcesso(BibliotecasDoProcesso&&) = delete;
    BibliotecasDoProcesso& operator=(BibliotecasDoProcesso&&) = delete;
};
