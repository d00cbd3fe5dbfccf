#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

// An INI file held open for one operation: reads give the default for a missing file,
// section or key; every write rewrites the whole file at once (temporary file + rename),
// readable by its owner only, since it may hold scrambled passwords. Section and key
// names are compared without regard to case, as the Windows INI functions do.
class ArquivoIni {
public:
    explicit ArquivoIni(std::string caminho);
    ~ArquivoIni();
    ArquivoIni(const ArquivoIni&) = delete;
    ArquivoIni& operator=(const ArquivoIni&) = delete;
    ArquivoIni(ArquivoIni&&) = delete;
    ArquivoIni& operator=(ArquivoIni&&) = delete;

    [[nodiscard]] std::string LerTexto(const std::string& secao, const std::string& chave,
                                       const std::string& padrao) const;
    // The value read as a decimal integer; the default when it is missing or not an integer.
    [[nodiscard]] long long LerInteiro(const std::string& secao, const std::string& chave,
                                       long long padrao) const;
    [[nodiscard]] bool ExisteChave(const std::string& secao, const std::string& chave) const;
    // Stores the value and writes the file; failures raise EDUZeDFeException.
    void GravarTexto(const std::string& secao, const std::string& chave, const std::string& valor);
    // Stores several values of one section and writes the file once: all of them or none.
    void GravarTextos(const std::string& secao,
                      std::initializer_list<std::pair<std::string, std::string>> valores);

    [[nodiscard]] const std::string& Caminho() const { return caminho; }

private:
    struct Dados;
    std::string caminho;
    std::unique_ptr<Dados> dados;
};
