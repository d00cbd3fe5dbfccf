#pragma once

#include <atomic>
#include <string>

// The folder where the service keeps everything it received, numbered in arrival order so a
// test (or a person) can see what came in: NNNNNN-requisicao.xml is the request body as it
// arrived, NNNNNN-cabecalhos.txt its request line and headers, NNNNNN-<Operacao>.xml the unescaped document,
// NNNNNN-xmlsec1.txt (or NNNNNN-biblioteca.txt) the signature check's output.
class Arquivamento {
public:
    explicit Arquivamento(std::string pasta);
    int ProximoNumero() { return ++ultimo; }
    [[nodiscard]] std::string Caminho(int numero, const std::string& sufixo) const;
    // Returns the path written; callers that only keep the file may ignore it.
    // NOLINTNEXTLINE(modernize-use-nodiscard)
    std::string Gravar(int numero, const std::string& sufixo, const std::string& conteudo) const;
    [[nodiscard]] const std::string& Pasta() const { return pasta; }

private:
    std::string pasta;
    std::atomic<int> ultimo{0};
};
