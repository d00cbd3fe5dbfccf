#include "PlataformaVigia.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>
#include <thread>

#ifdef __linux__
#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#elif !defined(_WIN32)
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <filesystem>
#endif

namespace Plataforma {

namespace {

// Set by the signal handler, so it cannot be anything but a global.
volatile std::sig_atomic_t paradaPedida = 0; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

#ifndef _WIN32
// The write end of a pipe the signal handler writes one byte into, so that a wait that began
// just before the signal ends too (a flag alone would be seen only after the wait).
std::atomic<int> avisoDeParada{-1}; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
int leituraDaParada = -1;           // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
#endif

extern "C" void PedirParada(int /*sinal*/) {
    paradaPedida = 1;
#ifndef _WIN32
    const int erroAnterior = errno;
    const int fd = avisoDeParada.load();
    if (fd >= 0) {
        const char byte = 1;
        static_cast<void>(::write(fd, &byte, 1));
    }
    errno = erroAnterior;
#endif
}

#ifndef _WIN32
std::int64_t Nanos(const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}
#endif

} // namespace

VigiaDePasta::VigiaDePasta(std::string pastaVigiada, std::intptr_t fd, bool ouveTudoNaPasta)
    : pasta(std::move(pastaVigiada)), descritor(fd), ouveTudo(ouveTudoNaPasta) {}

#ifdef __linux__

// Every change to these passes through this machine's kernel, which tells the watch of it.
bool AvisosOuvemTudo(const std::string& pasta) {
    // A folder not made yet will be made in its nearest parent that exists, on that one's file system.
    std::filesystem::path caminho(pasta);
    struct statfs sistema {};
    while (::statfs(caminho.c_str(), &sistema) != 0) {
        if (errno != ENOENT || !caminho.has_relative_path() || caminho.parent_path() == caminho) {
            return false;
        }
        caminho = caminho.parent_path();
    }
    switch (static_cast<unsigned long>(sistema.f_type)) {
    case EXT4_SUPER_MAGIC: // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
        return true;
    default:
        return false;
    }
}

bool VigiaDePasta::Disponivel() {
    return true;
}

std::unique_ptr<VigiaDePasta> VigiaDePasta::Abrir(const std::string& pasta, std::string& motivo) {
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) {
        motivo = std::system_category().message(errno);
        return nullptr;
    }
    // A writer's close tells a file may be whole; its writes, that it is not yet. Our own reads
    // of the files are not asked for.
    // The opens and closes tell whether anyone still holds a file: a modification told while
    // nobody does is a time stamp set, not a writer at work.
    constexpr std::uint32_t eventos = IN_CREATE | IN_OPEN | IN_MODIFY | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE |
                                      IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_DELETE_SELF |
                                      IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;
    if (::inotify_add_watch(fd, pasta.c_str(), eventos) < 0) {
        motivo = std::system_category().message(errno);
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<VigiaDePasta>(new VigiaDePasta(pasta, fd, AvisosOuvemTudo(pasta)));
}

VigiaDePasta::~VigiaDePasta() {
    ::close(static_cast<int>(descritor));
}

// NOLINTNEXTLINE(readability-make-member-function-const): reading takes the events out of the queue.
std::vector<EventoDePasta> VigiaDePasta::Ler() {
    std::vector<EventoDePasta> eventos;
    alignas(inotify_event) std::array<char, 16384> memoria{};
    for (;;) {
        const ssize_t lidos = ::read(static_cast<int>(descritor), memoria.data(), memoria.size());
        if (lidos <= 0) {
            if (lidos < 0 && errno == EINTR) {
                continue;
            }
            break;
        }
        for (ssize_t i = 0; i < lidos;) {
            inotify_event cabecalho{};
            std::memcpy(&cabecalho, memoria.data() + i, sizeof cabecalho);
            const char* nome = memoria.data() + i + sizeof(inotify_event);
            i += static_cast<ssize_t>(sizeof(inotify_event) + cabecalho.len);
            const std::string texto =
                cabecalho.len > 0 ? std::string(nome, ::strnlen(nome, cabecalho.len)) : "";
            const bool pasta = (cabecalho.mask & IN_ISDIR) != 0;
            const std::uint32_t m = cabecalho.mask;
            if ((m & IN_Q_OVERFLOW) != 0) {
                eventos.push_back({EventoDePasta::Tipo::Perdidos, "", false});
                continue;
            }
            if ((m & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) != 0) {
                eventos.push_back({EventoDePasta::Tipo::PastaPerdida, "", false});
                continue;
            }
            // The folder itself opened or closed (a listing, the program's own at every look
            // among them) says nothing of the files in it.
            if (texto.empty()) {
                continue;
            }
            // One event may carry several marks; they are told in the order they happened.
            if ((m & IN_CREATE) != 0) {
                eventos.push_back({EventoDePasta::Tipo::Criado, texto, pasta});
            }
            if ((m & IN_MOVED_TO) != 0) {
                eventos.push_back({EventoDePasta::Tipo::MovidoPara, texto, pasta, cabecalho.cookie});
            }
            if ((m & IN_OPEN) != 0) {
                eventos.push_back({EventoDePasta::Tipo::Aberto, texto, pasta});
            }
            if ((m & IN_MODIFY) != 0) {
                eventos.push_back({EventoDePasta::Tipo::Modificado, texto, pasta});
            }
            if ((m & IN_CLOSE_WRITE) != 0) {
                eventos.push_back({EventoDePasta::Tipo::FechadoAposGravar, texto, pasta});
            }
            if ((m & IN_CLOSE_NOWRITE) != 0) {
                eventos.push_back({EventoDePasta::Tipo::FechadoSemGravar, texto, pasta});
            }
            if ((m & (IN_DELETE | IN_MOVED_FROM)) != 0) {
                eventos.push_back({EventoDePasta::Tipo::Saiu, texto, pasta,
                                   (m & IN_MOVED_FROM) != 0 ? cabecalho.cookie : 0});
            }
        }
    }
    return eventos;
}

#else

// No watch here yet (ReadDirectoryChangesW on Windows would go here): the caller uses its timer.
bool VigiaDePasta::Disponivel() {
    return false;
}

std::unique_ptr<VigiaDePasta> VigiaDePasta::Abrir(const std::string& /*pasta*/, std::string& motivo) {
    motivo = "n\xC3\xA3o dispon\xC3\xADvel nesta plataforma";
    return nullptr;
}

VigiaDePasta::~VigiaDePasta() = default;

std::vector<EventoDePasta> VigiaDePasta::Ler() {
    return {};
}

bool AvisosOuvemTudo(const std::string& /*pasta*/) {
    return false;
}

#endif

std::optional<DescricaoDeEntrada> DescreverEntrada(const std::string& caminho, bool seguirLink) {
#ifdef _WIN32
    namespace fs = std::filesystem;
    std::error_code erro;
    const auto estado = seguirLink ? fs::status(caminho, erro) : fs::symlink_status(caminho, erro);
    if (erro || !fs::exists(estado)) {
        return std::nullopt;
    }
    DescricaoDeEntrada d;
    d.regular = fs::is_regular_file(estado);
    d.tamanho = d.regular ? fs::file_size(caminho, erro) : 0;
    d.modificacao =
        std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::file_clock::to_sys(fs::last_write_time(caminho, erro)).time_since_epoch())
            .count();
    d.modo = static_cast<unsigned>(estado.permissions());
    return d;
#else
    struct stat estado {};
    if ((seguirLink ? ::stat(caminho.c_str(), &estado) : ::lstat(caminho.c_str(), &estado)) != 0) {
        return std::nullopt;
    }
    DescricaoDeEntrada d;
    d.dispositivo = static_cast<std::uint64_t>(estado.st_dev);
    d.inode = static_cast<std::uint64_t>(estado.st_ino);
    d.tamanho = static_cast<std::uint64_t>(estado.st_size);
    d.modificacao = Nanos(estado.st_mtim);
    d.mudanca = Nanos(estado.st_ctim);
    d.modo = estado.st_mode;
    d.regular = S_ISREG(estado.st_mode);
    return d;
#endif
}

void InstalarPedidoDeParada() {
#ifdef _WIN32
    std::signal(SIGTERM, PedirParada);
    std::signal(SIGINT, PedirParada);
#else
    if (avisoDeParada.load() < 0) {
        std::array<int, 2> tubo{};
        if (::pipe(tubo.data()) == 0) {
            for (const int fd : tubo) {
                ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
                ::fcntl(fd, F_SETFD, FD_CLOEXEC);
            }
            leituraDaParada = tubo[0];
            avisoDeParada.store(tubo[1]);
        }
    }
    struct sigaction acao {};
    acao.sa_handler = PedirParada;
    sigemptyset(&acao.sa_mask);
    acao.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &acao, nullptr);
    sigaction(SIGINT, &acao, nullptr);
#endif
}

bool ParadaPedida() {
    return paradaPedida != 0;
}

bool AguardarEventos(const VigiaDePasta* vigia, std::chrono::milliseconds limite) {
    if (ParadaPedida()) {
        return false;
    }
#ifdef _WIN32
    (void)vigia;
    using namespace std::chrono_literals;
    const auto fim = std::chrono::steady_clock::now() + limite;
    while (!ParadaPedida() && std::chrono::steady_clock::now() < fim) {
        std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(
            50ms,
            std::chrono::duration_cast<std::chrono::milliseconds>(fim - std::chrono::steady_clock::now()) +
                1ms));
    }
    return false;
#else
    std::array<pollfd, 2> fds{};
    nfds_t n = 0;
    if (vigia != nullptr) {
        fds.at(n++) = {static_cast<int>(vigia->Descritor()), POLLIN, 0};
    }
    if (leituraDaParada >= 0) {
        fds.at(n++) = {leituraDaParada, POLLIN, 0};
    }
    const auto espera = std::max<std::chrono::milliseconds::rep>(limite.count(), 0);
    const int prontos = ::poll(
        fds.data(), n,
        static_cast<int>(std::min<std::chrono::milliseconds::rep>(espera, std::numeric_limits<int>::max())));
    return prontos > 0 && vigia != nullptr && (fds[0].revents & POLLIN) != 0;
#endif
}

} // namespace Plataforma
