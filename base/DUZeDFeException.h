#pragma once

#include <stdexcept>
#include <string>

// The one exception of the document core, the Bloco X requests, the security facade and its
// back-ends. Its message is the system's own text; callers compare it exactly.
class EDUZeDFeException : public std::runtime_error {
public:
    explicit EDUZeDFeException(const std::string& mensagem) : std::runtime_error(mensagem) {}
};

// A send whose request went out whole and whose answer never came: the service may hold the
// document, so it must not be sent again blindly. Raised by the HTTP clients, kept whole (type
// and text) by everything that passes a transmission error on.
class EResultadoIncerto : public EDUZeDFeException {
public:
    using EDUZeDFeException::EDUZeDFeException;
};

// A transfer cut because the program was asked to stop: the file in hand is neither answered nor
// moved on, and is sent again (and told as a resend) when monitoring starts again.
class ETransmissaoInterrompida : public EDUZeDFeException {
public:
    using EDUZeDFeException::EDUZeDFeException;
};
