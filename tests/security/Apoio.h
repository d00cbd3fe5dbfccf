#pragma once

#include <filesystem>
#include <functional>
#include <string>

// What the security tests share: the test PKI, the sample documents, temporary folders and
// running the command-line tools that serve as independent judges.
namespace apoio {

inline const std::string SenhaPki = "senha-teste";

// The message of the EDUZeDFeException the action raises, or "(nada lançado)" when none.
std::string Mensagem(const std::function<void()>& acao);

std::string Pki(const std::string& nome);
std::string Dados(const std::string& nome);
std::string Ler(const std::string& caminho);
void Gravar(const std::string& caminho, const std::string& conteudo);

struct Resultado {
    int status = -1;
    std::string saida; // standard output and error together
};
// Runs a shell command line; the caller quotes its arguments.
Resultado Executar(const std::string& linha);

// A folder that exists for the life of the object.
class PastaTemporaria {
public:
    PastaTemporaria();
    ~PastaTemporaria();
    PastaTemporaria(const PastaTemporaria&) = delete;
    PastaTemporaria& operator=(const PastaTemporaria&) = delete;
    [[nodiscard]] std::string Caminho(const std::string& nome) const;

private:
    std::filesystem::path pasta;
};

// xmlsec1 --verify of the text with the test CA as the only trusted certificate.
Resultado VerificarComXmlsec1(const std::string& xmlAssinado);

} // namespace apoio
