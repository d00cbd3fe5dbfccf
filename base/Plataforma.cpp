#include "Plataforma.h"

#include "DUZeDFeException.h"

#include <algorithm>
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
#include <pwd.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <vector>

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace fs = std::filesystem;

namespace {
std::string& caminhoDefinido() {
    static std::string caminho;
    return caminho;
}

std::string caminhoReal() {
#ifdef _WIN32
    std::wstring buffer(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    buffer.resize(n);
    // In C++20 u8string() is a std::u8string: its bytes are the UTF-8 text.
    const std::u8string utf8 = fs::path(buffer).u8string();
    return {utf8.begin(), utf8.end()};
#else
    std::error_code erro;
    const fs::path caminho = fs::read_symlink("/proc/self/exe", erro);
    return erro ? std::string() : caminho.string();
#endif
}

#ifndef _WIN32
std::string PastaPessoal() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') {
        return home;
    }
    std::vector<char> memoria(16384);
    passwd registro{};
    passwd* encontrado = nullptr;
    if (getpwuid_r(geteuid(), &registro, memoria.data(), memoria.size(), &encontrado) == 0 &&
        encontrado != nullptr && encontrado->pw_dir != nullptr) {
        return encontrado->pw_dir;
    }
    return {};
}

// The running user may create files in the folder. A missing folder counts as the program's own:
// it is not an installed program's, and writing there fails with the platform's reason.
bool PastaGravavelOuAusente(const std::string& pasta) {
    if (::access(pasta.c_str(), W_OK) == 0) {
        return true;
    }
    return errno == ENOENT;
}

bool MesmaPasta(const std::string& a, const std::string& b) {
    std::error_code erro;
    const bool iguais = fs::equivalent(a, b, erro);
    return !erro && iguais;
}
#endif

std::string textoDoErro(int codigo) {
    return std::system_category().message(codigo);
}

// The reasons that belong to the place a file goes to, not to the file.
bool ErroDoLocal(int codigo) {
#ifdef _WIN32
    return codigo == ERROR_DISK_FULL || codigo == ERROR_HANDLE_DISK_FULL || codigo == ERROR_ACCESS_DENIED ||
           codigo == ERROR_WRITE_PROTECT;
#else
    return codigo == ENOSPC || codigo == EDQUOT || codigo == EACCES || codigo == EPERM || codigo == EROFS;
#endif
}

[[noreturn]] void FalharComErro(const std::string& mensagem, int codigo) {
    const std::string texto = mensagem + " " + textoDoErro(codigo);
    if (ErroDoLocal(codigo)) {
        throw Plataforma::EFalhaDoLocal(texto);
    }
    throw EDUZeDFeException(texto);
}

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

std::string ArquivoAoLadoDoExecutavel(const std::string& extensao) {
    fs::path caminho(CaminhoDoExecutavel());
    caminho.replace_extension(extensao);
    return caminho.string();
}

bool PastaDeProgramaInstalado(const std::string& pasta, const std::string& pastaDeInstalacao) {
#ifdef _WIN32
    (void)pasta;
    (void)pastaDeInstalacao;
    return false;
#else
    // Root may write into the installed folder too, yet its files do not belong there.
    return !PastaGravavelOuAusente(pasta) || MesmaPasta(pasta, pastaDeInstalacao);
#endif
}

std::string PastaXdg(const char* variavel, const std::string& padraoNaPastaPessoal) {
    const char* xdg = std::getenv(variavel);
    if (xdg != nullptr && fs::path(xdg).is_absolute()) {
        return xdg;
    }
#ifdef _WIN32
    (void)padraoNaPastaPessoal;
    const char* appData = std::getenv("APPDATA");
    return appData != nullptr ? std::string(appData) : std::string();
#else
    return (fs::path(PastaPessoal()) / padraoNaPastaPessoal).string();
#endif
}

void CriarPastaDoDono(const std::string& pasta) {
    std::error_code erro;
    if (!fs::is_directory(pasta, erro) && fs::create_directories(pasta, erro)) {
        fs::permissions(pasta, fs::perms::owner_all, erro);
    }
}

void GravarArquivoAtomico(const std::string& caminho, const std::string& conteudo, bool somenteDono) {
    const std::string temporario = nomeTemporario(caminho);
#ifdef _WIN32
    (void)somenteDono;
    {
        std::ofstream saida(temporario, std::ios::binary | std::ios::trunc);
        saida.write(conteudo.data(), static_cast<std::streamsize>(conteudo.size()));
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
        FalharComErro("Não foi possível gravar o arquivo \"" + caminho + "\".", static_cast<int>(codigo));
    }
#else
    const mode_t modo = somenteDono ? 0600 : 0644;
    const int fd = ::open(temporario.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, modo);
    if (fd < 0) {
        FalharComErro("Não foi possível criar o arquivo \"" + caminho + "\".", errno);
    }
    const auto falhar = [&](int codigo) {
        ::close(fd);
        ::unlink(temporario.c_str());
        FalharComErro("Não foi possível gravar o arquivo \"" + caminho + "\".", codigo);
    };
    if (somenteDono && ::fchmod(fd, 0600) != 0) {
        falhar(errno);
    }
    const char* dados = conteudo.data();
    std::size_t restante = conteudo.size();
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
    if (::fsync(fd) != 0) {
        falhar(errno);
    }
    if (::close(fd) != 0) {
        const int codigo = errno;
        ::unlink(temporario.c_str());
        FalharComErro("Não foi possível gravar o arquivo \"" + caminho + "\".", codigo);
    }
    if (::rename(temporario.c_str(), caminho.c_str()) != 0) {
        const int codigo = errno;
        ::unlink(temporario.c_str());
        FalharComErro("Não foi possível gravar o arquivo \"" + caminho + "\".", codigo);
    }
#endif
}

namespace {

// A large text asks for huge pages where the system hands them out on request: filling tens of
// megabytes page by page costs more than reading them. Elsewhere, or for a small text, nothing
// happens.
void PedirPaginasGrandes([[maybe_unused]] std::string& texto) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t pagina = std::uintptr_t{2} * 1024 * 1024;
    if (texto.capacity() < 4 * pagina) {
        return;
    }
    // The whole huge pages inside the text's room, as offsets from its start.
    const auto endereco = reinterpret_cast<std::uintptr_t>(texto.data());
    const std::uintptr_t inicio = ((endereco + pagina - 1) & ~(pagina - 1)) - endereco;
    const std::uintptr_t fim = ((endereco + texto.capacity()) & ~(pagina - 1)) - endereco;
    // Only advice: a system that refuses it reads the file all the same.
    static_cast<void>(::madvise(texto.data() + inicio, fim - inicio, MADV_HUGEPAGE));
#endif
}

} // namespace

namespace {

#ifdef _WIN32
// Windows has no inode to look at through std::filesystem: size and time stand for the file.
IdentidadeDeArquivo IdentidadePeloNome(const std::string& caminho) {
    std::error_code erro;
    IdentidadeDeArquivo identidade;
    identidade.tamanho = fs::file_size(caminho, erro);
    identidade.modificacao = fs::last_write_time(caminho, erro).time_since_epoch().count();
    return identidade;
}
#else
IdentidadeDeArquivo IdentidadeDoEstado(const struct stat& estado) {
    return {static_cast<std::uint64_t>(estado.st_dev), static_cast<std::uint64_t>(estado.st_ino),
            static_cast<std::uint64_t>(estado.st_size),
            static_cast<std::int64_t>(estado.st_mtim.tv_sec) * 1000000000 + estado.st_mtim.tv_nsec};
}
#endif

} // namespace

#ifndef _WIN32
Descritor::~Descritor() {
    if (fd >= 0) {
        ::close(fd);
    }
}
#endif

std::string LerArquivo(const std::string& caminho, std::size_t folga) {
    std::ifstream entrada(caminho, std::ios::binary);
    if (!entrada) {
        throw EDUZeDFeException("Não foi possível abrir o arquivo \"" + caminho + "\". " +
                                textoDoErro(errno));
    }
    // One read into a text of the file's size; what a growing file gained meanwhile, or a file
    // that tells no size, is read on to its end.
    std::string conteudo;
    entrada.seekg(0, std::ios::end);
    const std::streamoff tamanho = entrada.tellg();
    entrada.seekg(0, std::ios::beg);
    if (tamanho > 0 && entrada) {
        conteudo.reserve(static_cast<std::size_t>(tamanho) + folga);
        PedirPaginasGrandes(conteudo);
        conteudo.resize(static_cast<std::size_t>(tamanho));
        entrada.read(conteudo.data(), static_cast<std::streamsize>(tamanho));
        conteudo.resize(static_cast<std::size_t>(entrada.gcount()));
    }
    if (!entrada.bad()) {
        entrada.clear();
        conteudo.append(std::istreambuf_iterator<char>(entrada), std::istreambuf_iterator<char>());
    }
    if (entrada.bad()) {
        throw EDUZeDFeException("Não foi possível ler o arquivo \"" + caminho + "\"");
    }
    return conteudo;
}

std::string LerArquivoRegular(const std::string& caminho, std::size_t folga,
                              IdentidadeDeArquivo* identidade) {
#ifdef _WIN32
    std::error_code erro;
    if (!fs::is_regular_file(fs::symlink_status(caminho, erro))) {
        throw EDUZeDFeException("O caminho \"" + caminho + "\" não é um arquivo comum");
    }
    if (identidade != nullptr) {
        *identidade = IdentidadePeloNome(caminho);
    }
    return LerArquivo(caminho, folga);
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
    const Descritor fechar(fd);
    struct stat estado {};
    if (::fstat(fd, &estado) != 0 || !S_ISREG(estado.st_mode)) {
        throw EDUZeDFeException("O caminho \"" + caminho + "\" não é um arquivo comum");
    }
    if (identidade != nullptr) {
        *identidade = IdentidadeDoEstado(estado);
    }
    // Room for the whole file at once: growing block by block would copy it over and over.
    std::string conteudo;
    conteudo.reserve(static_cast<std::size_t>(std::max<off_t>(estado.st_size, 0)) + folga);
    PedirPaginasGrandes(conteudo);
    std::array<char, 65536> bloco{};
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

bool PastaGravavel(const std::string& pasta) {
    std::error_code erro;
    if (!fs::is_directory(pasta, erro)) {
        return false;
    }
#ifdef _WIN32
    const auto permissoes = fs::status(pasta, erro).permissions();
    return !erro && (permissoes & fs::perms::owner_write) != fs::perms::none;
#else
    // Creating and renaming an entry needs both: write to change the folder, search to reach it.
    return ::access(pasta.c_str(), W_OK | X_OK) == 0;
#endif
}

bool ApagarSeForOMesmo(const std::string& caminho, const IdentidadeDeArquivo& identidade) {
#ifdef _WIN32
    std::error_code erro;
    if (!fs::is_regular_file(fs::symlink_status(caminho, erro)) ||
        IdentidadePeloNome(caminho) != identidade) {
        return false;
    }
    if (!DeleteFileA(caminho.c_str())) {
        const auto codigo = static_cast<int>(GetLastError());
        if (codigo == ERROR_FILE_NOT_FOUND) {
            return false;
        }
        FalharComErro("Não foi possível apagar o arquivo \"" + caminho + "\".", codigo);
    }
    return true;
#else
    // A path-only descriptor needs no read permission and follows no link.
    const int fd = ::open(caminho.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            return false;
        }
        FalharComErro("Não foi possível apagar o arquivo \"" + caminho + "\".", errno);
    }
    const Descritor fechar(fd);
    struct stat estado {};
    if (::fstat(fd, &estado) != 0 || !S_ISREG(estado.st_mode) || IdentidadeDoEstado(estado) != identidade) {
        return false;
    }
    if (::unlink(caminho.c_str()) != 0) {
        if (errno == ENOENT) {
            return false;
        }
        FalharComErro("Não foi possível apagar o arquivo \"" + caminho + "\".", errno);
    }
    return true;
#endif
}

bool ImpedirDespejoDeMemoria() {
    const char* permitir = std::getenv("BLOCOX_PERMITIR_DUMP");
    if (permitir != nullptr && std::string_view(permitir) == "1") {
        return false;
    }
#if defined(__linux__)
    return prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
#elif defined(_WIN32)
    // Windows writes no core file of its own; a crash report is the error reporting's business.
    return false;
#else
    const rlimit nenhum{0, 0};
    return setrlimit(RLIMIT_CORE, &nenhum) == 0;
#endif
}

void RemoverVariavelDeAmbiente(const char* nome) {
#ifdef _WIN32
    _putenv_s(nome, "");
#else
    unsetenv(nome);
#endif
}

} // namespace Plataforma
