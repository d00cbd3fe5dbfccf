#pragma once

#include <stdexcept>
#include <string>

// The one exception of the document core, the Bloco X requests, the security facade and its
// back-ends. Its message is the system's own text; callers compare it exactly.
class EDUZeDFeException : public std::runtime_error {
public:
    explicit EDUZeDFeException(const std::string& mensagem) : std::runtime_error(mensagem) {}
};
