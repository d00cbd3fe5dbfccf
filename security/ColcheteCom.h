#pragma once

// The COM bracket of the certificate-store back-end: on Windows, loading the certificate, signing
// and validating run between CoInitialize and CoUninitialize of the calling thread. The store
// stand-in (PKCS#11 through libp11, libxml2 and xmlsec) needs no COM run time, so the guard does
// nothing; it stays a named object at the top of those operations so that the order of their
// steps reads as it runs where COM is used.
class ColcheteCom {
public:
    ColcheteCom() noexcept = default;
    ~ColcheteCom() = default;
    ColcheteCom(const ColcheteCom&) = delete;
    ColcheteCom& operator=(const ColcheteCom&) = delete;
    ColcheteCom(ColcheteCom&&) = delete;
    ColcheteCom& operator=(ColcheteCom&&) = delete;
};
