/*
 * Handles files, temporary folders and external commands for the security tests.
 * VerificarComXmlsec1 joins these parts: it writes the text into a PastaTemporaria, runs the tool
 * through Executar and returns its exit status and output, after which the folder is removed.
 * Failures to open, write or start a process are thrown as std::runtime_error.
 */
#include "Apoio.h"

#include "DUZeDFeException.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

namespace apoio {

std::string Mensagem(const std::function<void()>& acao) {
    try {
        acao();
    } catch (const EDUZeDFeException& e) {
        return e.what();
    }
    return "(nada lançado)";
}

std::string Pki(const std::string& nome) {
    return std::string(BLOCOX_PKI_DIR) + "/" + nome;
}
std::string Dados(const std::string& nome) {
    return std::string(BLOCOX_TEST_DATA) + "/" + nome;
}

std::string Ler(const std::string& caminho) {
    std::ifstream f(caminho, std::ios::binary);
    if (!f) {
        throw std::runtime_error("não abriu " + caminho);
    }
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void Gravar(const std::string& caminho, const std::string& conteudo) {
    std::ofstream f(caminho, std::ios::binary | std::ios::trunc);
    f << conteudo;
    if (!f) {
        throw std::runtime_error("não gravou " + caminho);
    }
}

Resultado Executar(const std::string& linha) {
    Resultado r;
    FILE* p = popen((linha + " 2>&1").c_str(), "r");
    if (p == nullptr) {
        throw std::runtime_error("popen falhou: " + linha);
    }
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), p)) > 0) {
        r.saida.append(buffer.data(), n);
    }
    const int s = pclose(p);
    // A command ended by a signal has no exit code and gives -1, so a status of 0 always means a
    // normal, successful exit.
    r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return r;
}

PastaTemporaria::PastaTemporaria() {
    // mkdtemp replaces the six X characters in place, so the template must be a writable string
    // and holds the real folder name afterwards.
    std::string modelo = (std::filesystem::temp_directory_path() / "blocox-sec-XXXXXX").string();
    if (mkdtemp(modelo.data()) == nullptr) {
        throw std::runtime_error("mkdtemp falhou");
    }
    pasta = modelo;
}

PastaTemporaria::~PastaTemporaria() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code e;
    std::filesystem::remove_all(pasta, e);
}

std::string PastaTemporaria::Caminho(const std::string& nome) const {
    return (pasta / nome).string();
}

Resultado VerificarComXmlsec1(const std::string& xmlAssinado) {
    const PastaTemporaria pasta;
    const std::string arquivo = pasta.Caminho("assinado.xml");
    Gravar(arquivo, xmlAssinado);
    return Executar("xmlsec1 --verify --trusted-pem '" + Pki("ca.pem") + "' '" + arquivo + "'");
}

} // namespace apoio
