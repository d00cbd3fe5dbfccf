#include "PlataformaTrava.h"

#include "DUZeDFeException.h"
#include "Plataforma.h"

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace Plataforma {

namespace {

// Enough for a process number and a program's name; more is not the holder's line.
constexpr std::size_t TamanhoDoDono = 512;

std::string TextoDoDono(const std::string& programa) {
#ifdef _WIN32
    const auto processo = static_cast<long long>(GetCurrentProcessId());
#else
    const auto processo = static_cast<long long>(::getpid());
#endif
    return std::to_string(processo) + " " + programa + "\n";
}

// "1234 blocox monitorar\n": the process and the program; nothing that reads so is a holder's
// line yet (the holder is between taking the lock and writing it).
std::optional<DonoDaTrava> LerDono(const std::string& texto) {
    const auto fim = texto.find('\n');
    if (fim == std::string::npos) {
        return std::nullopt;
    }
    const auto espaco = texto.find(' ');
    if (espaco == std::string::npos || espaco == 0 || espaco > fim) {
        return std::nullopt;
    }
    DonoDaTrava dono;
    for (std::size_t i = 0; i < espaco; ++i) {
        if (texto[i] < '0' || texto[i] > '9' || dono.processo > 1'000'000'000'000LL) {
            return std::nullopt;
        }
        dono.processo = dono.processo * 10 + (texto[i] - '0');
    }
    dono.programa = texto.substr(espaco + 1, fim - espaco - 1);
    return dono;
}

// The holder writes its line right after taking the lock; a look that comes in between waits a
// moment for it, and then names the holder without it.
template <class Ler> DonoDaTrava DonoEscrito(Ler ler) {
    for (int tentativa = 0; tentativa < 50; ++tentativa) {
        if (auto dono = LerDono(ler())) {
            return *dono;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return DonoDaTrava{};
}

std::string MotivoDoSistema(int codigo) {
    return std::system_category().message(codigo);
}

} // namespace

#ifdef _WIN32

namespace {
// An open file's handle, closed when the owner goes.
class Alca {
public:
    explicit Alca(HANDLE h) : valor(h) {}
    ~Alca() { CloseHandle(valor); }
    Alca(const Alca&) = delete;
    Alca& operator=(const Alca&) = delete;
    Alca(Alca&&) = delete;
    Alca& operator=(Alca&&) = delete;
    [[nodiscard]] HANDLE Valor() const { return valor; }

private:
    HANDLE valor;
};
} // namespace

struct TravaDeArquivo::Aberto {
    Alca alca;
    explicit Aberto(HANDLE h) : alca(h) {}
};

namespace {
std::wstring Largo(const std::string& caminho) {
    return fs::path(std::u8string(caminho.begin(), caminho.end())).wstring();
}

// Windows keeps every other open of a file out of the bytes it locks: the lock is on one byte far
// past the holder's line, so the line stays readable.
OVERLAPPED ByteDaTrava() {
    OVERLAPPED ov{};
    ov.Offset = 0;
    ov.OffsetHigh = 1;
    return ov;
}

bool Travar(HANDLE alca) {
    OVERLAPPED ov = ByteDaTrava();
    return LockFileEx(alca, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &ov) != 0;
}

void Destravar(HANDLE alca) {
    OVERLAPPED ov = ByteDaTrava();
    UnlockFileEx(alca, 0, 1, 0, &ov);
}

std::string LerDoInicio(HANDLE alca) {
    std::string texto(TamanhoDoDono, '\0');
    OVERLAPPED ov{};
    DWORD lidos = 0;
    if (ReadFile(alca, texto.data(), static_cast<DWORD>(texto.size()), &lidos, &ov) == 0) {
        lidos = 0;
    }
    texto.resize(lidos);
    return texto;
}
} // namespace

std::unique_ptr<TravaDeArquivo> TravaDeArquivo::Tentar(const std::string& caminho,
                                                       const std::string& programa) {
    // Opened without sharing removal: nobody can take the name from the holder while it holds it.
    HANDLE alca =
        CreateFileW(Largo(caminho).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (alca == INVALID_HANDLE_VALUE) {
        throw EDUZeDFeException("Falha ao abrir o arquivo de trava " + caminho + ": " +
                                MotivoDoSistema(static_cast<int>(GetLastError())));
    }
    auto aberto = std::make_unique<Aberto>(alca);
    if (!Travar(alca)) {
        const DWORD codigo = GetLastError();
        if (codigo == ERROR_LOCK_VIOLATION || codigo == ERROR_IO_PENDING) {
            return nullptr;
        }
        throw EDUZeDFeException("Falha ao travar o arquivo " + caminho + ": " +
                                MotivoDoSistema(static_cast<int>(codigo)));
    }
    const std::string dono = TextoDoDono(programa);
    OVERLAPPED ov{};
    DWORD gravados = 0;
    if (SetFilePointer(alca, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER || SetEndOfFile(alca) == 0 ||
        WriteFile(alca, dono.data(), static_cast<DWORD>(dono.size()), &gravados, &ov) == 0 ||
        gravados != dono.size()) {
        const DWORD codigo = GetLastError();
        Destravar(alca);
        throw EDUZeDFeException("Falha ao gravar o arquivo de trava " + caminho + ": " +
                                MotivoDoSistema(static_cast<int>(codigo)));
    }
    return std::unique_ptr<TravaDeArquivo>(new TravaDeArquivo(caminho, std::move(aberto)));
}

TravaDeArquivo::~TravaDeArquivo() {
    aberto.reset();
    // A reader that has the file open keeps it; the next holder writes its own line over it.
    DeleteFileW(Largo(caminho).c_str());
}

bool TravaDeArquivo::AindaNoLugar() const {
    return true;
}

std::optional<DonoDaTrava> DonoDaTravaDe(const std::string& caminho) {
    HANDLE alca = CreateFileW(Largo(caminho).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (alca == INVALID_HANDLE_VALUE) {
        const DWORD codigo = GetLastError();
        if (codigo == ERROR_FILE_NOT_FOUND || codigo == ERROR_PATH_NOT_FOUND) {
            return std::nullopt;
        }
        throw EDUZeDFeException("Falha ao abrir o arquivo de trava " + caminho + ": " +
                                MotivoDoSistema(static_cast<int>(codigo)));
    }
    const Alca aberta(alca);
    // Windows has no look without taking: the byte is held for the moment of the look.
    if (Travar(alca)) {
        Destravar(alca);
        return std::nullopt;
    }
    return DonoEscrito([alca] { return LerDoInicio(alca); });
}

#else

struct TravaDeArquivo::Aberto {
    Descritor descritor;
    explicit Aberto(int fd) : descritor(fd) {}
};

namespace {

// An open-file-description lock: it belongs to this open of the file, so a second open in the same
// process is refused as another process's would be, and only closing this open (or the end of the
// process) gives it up; closing some other descriptor of the file does not, as it would a
// process-wide record lock.
struct flock TodoOArquivo(short tipo) {
    struct flock trava {};
    trava.l_type = tipo;
    trava.l_whence = SEEK_SET;
    trava.l_start = 0;
    trava.l_len = 0;
    return trava;
}

bool MesmoArquivo(int fd, const std::string& caminho) {
    struct stat aberto {};
    struct stat peloNome {};
    return ::fstat(fd, &aberto) == 0 && ::lstat(caminho.c_str(), &peloNome) == 0 &&
           aberto.st_dev == peloNome.st_dev && aberto.st_ino == peloNome.st_ino;
}

std::string LerDoInicio(int fd) {
    std::string texto(TamanhoDoDono, '\0');
    const ssize_t lidos = ::pread(fd, texto.data(), texto.size(), 0);
    texto.resize(lidos > 0 ? static_cast<std::size_t>(lidos) : 0);
    return texto;
}

} // namespace

std::unique_ptr<TravaDeArquivo> TravaDeArquivo::Tentar(const std::string& caminho,
                                                       const std::string& programa) {
    // A holder that goes removes the file while it still holds the lock: whoever locked the removed
    // file meanwhile finds the name gone, and opens it again.
    for (int tentativa = 0; tentativa < 100; ++tentativa) {
        // Not handed to programs this one starts: they would hold the lock on after it ended.
        const int fd = ::open(caminho.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            throw EDUZeDFeException("Falha ao abrir o arquivo de trava " + caminho + ": " +
                                    MotivoDoSistema(errno));
        }
        auto aberto = std::make_unique<Aberto>(fd);
        struct flock trava = TodoOArquivo(F_WRLCK);
        if (::fcntl(fd, F_OFD_SETLK, &trava) != 0) {
            if (errno == EAGAIN || errno == EACCES) {
                return nullptr;
            }
            throw EDUZeDFeException("Falha ao travar o arquivo " + caminho + ": " + MotivoDoSistema(errno));
        }
        if (!MesmoArquivo(fd, caminho)) {
            continue;
        }
        const std::string dono = TextoDoDono(programa);
        if (::ftruncate(fd, 0) != 0 ||
            ::pwrite(fd, dono.data(), dono.size(), 0) != static_cast<ssize_t>(dono.size())) {
            throw EDUZeDFeException("Falha ao gravar o arquivo de trava " + caminho + ": " +
                                    MotivoDoSistema(errno));
        }
        return std::unique_ptr<TravaDeArquivo>(new TravaDeArquivo(caminho, std::move(aberto)));
    }
    throw EDUZeDFeException("Falha ao travar o arquivo " + caminho +
                            ": o arquivo foi trocado a cada tentativa");
}

TravaDeArquivo::~TravaDeArquivo() {
    // Only our own file: a name that stands for another one now is its holder's.
    if (AindaNoLugar()) {
        ::unlink(caminho.c_str());
    }
}

bool TravaDeArquivo::AindaNoLugar() const {
    return MesmoArquivo(aberto->descritor.Valor(), caminho);
}

std::optional<DonoDaTrava> DonoDaTravaDe(const std::string& caminho) {
    const int fd = ::open(caminho.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return std::nullopt;
        }
        throw EDUZeDFeException("Falha ao abrir o arquivo de trava " + caminho + ": " +
                                MotivoDoSistema(errno));
    }
    const Descritor descritor(fd);
    // Asked without taking it: a look never keeps a monitor from starting.
    struct flock trava = TodoOArquivo(F_WRLCK);
    if (::fcntl(fd, F_OFD_GETLK, &trava) != 0) {
        throw EDUZeDFeException("Falha ao consultar a trava do arquivo " + caminho + ": " +
                                MotivoDoSistema(errno));
    }
    if (trava.l_type == F_UNLCK) {
        return std::nullopt;
    }
    return DonoEscrito([fd] { return LerDoInicio(fd); });
}

#endif

TravaDeArquivo::TravaDeArquivo(std::string caminhoDoArquivo, std::unique_ptr<Aberto> arquivoAberto)
    : caminho(std::move(caminhoDoArquivo)), aberto(std::move(arquivoAberto)) {}

} // namespace Plataforma
