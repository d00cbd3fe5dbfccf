/*
 * Finds the program's own path and reads and writes whole files, with separate Windows and POSIX
 * code where the two differ. A path set by hand is kept in one static string and goes before the
 * one the system reports, so the settings path follows it. Writing goes through a temporary file
 * and a rename; reading comes in a plain form and in one that refuses anything but a regular file.
 */
#include "Plataforma.h"

#include "DUZeDFeException.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string_view>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {
// A local static is built at first use, so other static initialisers may call this. Empty means no
// replacement.
std::string& caminhoDefinido() {
    static std::string caminho;
    return caminho;
}

std::string caminhoReal() {
#ifdef _WIN32
    std::wstring buffer(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    buffer.resize(n);
    return fs::path(buffer).u8string();
#else
    std::error_code erro;
    const fs::path caminho = fs::read_symlink("/proc/self/exe", erro);
    return erro ? std::string() : caminho.string();
#endif
}

std::string textoDoErro(int codigo) {
    return std::system_category().message(codigo);
}

// The same folder keeps the later rename on one file system. Sixteen rounds of four bits use up
// the 64-bit number, lowest digit first: dados/a.xml gives dados/.~gravando- and 16 digits, a name
// of 27 characters.
std::string nomeTemporario(const std::string& caminho) {
    static std::mt19937_64 gerador{std::random_device{}()};
    constexpr std::string_view Digitos = "0123456789abcdef";
    std::string sufixo;
    for (std::uint64_t valor = gerador(); sufixo.size() < 16; valor >>= 4U) {
        sufixo += Digitos[valor & 0xFU];
    }
    const fs::path pasta = fs::path(caminho).parent_path();
    const std::string nome = std::string(Plataforma::PrefixoTemporario) + sufixo;
    return pasta.empty() ? nome : (pasta / nome).string();
}
} // namespace

namespace Plataforma {

std::string CaminhoDoExecutavel() {
    const std::string& definido = caminhoDefinido();
    return definido.empty() ? caminhoReal() : definido;
}

void DefinirCaminhoDoExecutavel(const std::string& caminho) {
    caminhoDefinido() = caminho;
}

std::string ArquivoDeConfiguracoesDoPrograma() {
    fs::path caminho(CaminhoDoExecutavel());
    caminho.replace_extension(".ini");
    return caminho.string();
}

void GravarArquivoAtomico(const std::string& caminho, const std::string& conteudo, bool somenteDono) {
    const std::string temporario = nomeTemporario(caminho);
#ifdef _WIN32
    (void)somenteDono;
    {
        std::ofstream saida(temporario, std::ios::binary | std::ios::trunc);
        saida.write(conteudo.data(), static_cast<std::streamsize>(conteudo.size()));
        // Closed before the test because the last buffered bytes are written here, and a full disk
        // may show only now.
        saida.close();
        if (!saida) {
            std::error_code ignorado;
            fs::remove(temporario, ignorado);
            throw EDUZeDFeException("Não foi possível gravar o arquivo \"" + caminho + "\"");
        }
    }
    if (!MoveFileExA(temporario.c_str(), caminho.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        const DWORD codigo = GetLastError();
        DeleteFileA(temporario.c_str());
        throw EDUZeDFeException("Não foi possível gravar o arquivo \"" + caminho + "\". " +
                                textoDoErro(static_cast<int>(codigo)));
    }
#else
    const mode_t modo = somenteDono ? 0600 : 0644;
    // O_EXCL makes the open fail if the name is taken, so no existing file is written over; a
    // failure here has created nothing to remove.
    const int fd = ::open(temporario.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, modo);
    if (fd < 0) {
        throw EDUZeDFeException("Não foi possível criar o arquivo \"" + caminho + "\". " +
                                textoDoErro(errno));
    }
    // Never returns, and the code after each call relies on that. It takes errno by value because
    // close and unlink may change it.
    const auto falhar = [&](int codigo) {
        ::close(fd);
        ::unlink(temporario.c_str());
        throw EDUZeDFeException("Não foi possível gravar o arquivo \"" + caminho + "\". " +
                                textoDoErro(codigo));
    };
    // The umask may have taken bits from the mode given to open; this sets exactly 0600 before any
    // byte is written.
    if (somenteDono && ::fchmod(fd, 0600) != 0) {
        falhar(errno);
    }
    const char* dados = conteudo.data();
    std::size_t restante = conteudo.size();
    // A write may take only part: of 10 bytes with 4 written, 6 remain from the fifth on. Empty
    // content skips the loop and gives an empty file.
    while (restante > 0) {
        const ssize_t escritos = ::write(fd, dados, restante);
        if (escritos < 0) {
            if (errno == EINTR) {
                continue;
            }
            falhar(errno);
        }
        dados += escritos;
        restante -= static_cast<std::size_t>(escritos);
    }
    // Forces the bytes to disk before the rename, so that after a crash the final name does not
    // point to unwritten data.
    if (::fsync(fd) != 0) {
        falhar(errno);
    }
    if (::close(fd) != 0) {
        // Does not use falhar, which would close the descriptor a second time.
        const int codigo = errno;
        ::unlink(temporario.c_str());
        throw EDUZeDFeException("Não foi possível gravar o arquivo \"" + caminho + "\". " +
                                textoDoErro(codigo));
    }
    // The name changes hands in one step: readers find the old file or the new one, and a failure
    // leaves the old one in place.
    if (::rename(temporario.c_str(), caminho.c_str()) != 0) {
        const int codigo = errno;
        ::unlink(temporario.c_str());
        throw EDUZeDFeException("Não foi possível gravar o arquivo \"" + caminho + "\". " +
                                textoDoErro(codigo));
    }
#endif
}

std::string LerArquivo(const std::string& caminho) {
    std::ifstream entrada(caminho, std::ios::binary);
    if (!entrada) {
        throw EDUZeDFeException("Não foi possível abrir o arquivo \"" + caminho + "\". " +
                                textoDoErro(errno));
    }
    std::string conteudo((std::istreambuf_iterator<char>(entrada)), std::istreambuf_iterator<char>());
    if (entrada.bad()) {
        throw EDUZeDFeException("Não foi possível ler o arquivo \"" + caminho + "\"");
    }
    return conteudo;
}

std::string LerArquivoRegular(const std::string& caminho) {
#ifdef _WIN32
    std::error_code erro;
    // symlink_status looks at the link itself. A missing path also ends here, since erro keeps the
    // call from throwing.
    if (!fs::is_regular_file(fs::symlink_status(caminho, erro))) {
        throw EDUZeDFeException("O caminho \"" + caminho + "\" não é um arquivo comum");
    }
    return LerArquivo(caminho);
#else
    // No link is followed and no FIFO or device blocks the open; what was opened is checked
    // before a byte is read.
    const int fd = ::open(caminho.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int codigo = errno;
        if (codigo == ELOOP) {
            throw EDUZeDFeException("O caminho \"" + caminho + "\" não é um arquivo comum");
        }
        throw EDUZeDFeException("Não foi possível abrir o arquivo \"" + caminho + "\". " +
                                textoDoErro(codigo));
    }
    // Closes the descriptor on every way out, including a failed append; copies are barred so that
    // it is closed once.
    struct Fechar {
        int fd;
        explicit Fechar(int aberto) : fd(aberto) {}
        ~Fechar() { ::close(fd); }
        Fechar(const Fechar&) = delete;
        Fechar& operator=(const Fechar&) = delete;
        Fechar(Fechar&&) = delete;
        Fechar& operator=(Fechar&&) = delete;
    } fechar{fd};
    struct stat estado {};
    // Asks the open descriptor and not the path, so the file checked is the one read.
    if (::fstat(fd, &estado) != 0 || !S_ISREG(estado.st_mode)) {
        throw EDUZeDFeException("O caminho \"" + caminho + "\" não é um arquivo comum");
    }
    std::string conteudo;
    std::array<char, 65536> bloco{};
    // Reads to the end without relying on st_size: 100000 bytes may come as 65536, then 34464,
    // then 0, which ends the loop.
    for (;;) {
        const ssize_t lidos = ::read(fd, bloco.data(), bloco.size());
        if (lidos < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw EDUZeDFeException("Não foi possível ler o arquivo \"" + caminho + "\". " +
                                    textoDoErro(errno));
        }
        if (lidos == 0) {
            break;
        }
        conteudo.append(bloco.data(), static_cast<std::size_t>(lidos));
    }
    return conteudo;
#endif
}

} // namespace Plataforma
