#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The file system's word about a folder (inotify on Linux), waiting for it, and the stop request
// of a program that runs without a window. Where the platform has no watch, VigiaDePasta::Abrir
// says so and the caller looks at the folder on a timer instead.
namespace Plataforma {

// What happened to an entry of a watched folder.
struct EventoDePasta {
    enum class Tipo {
        Criado,            // a new entry (a file being created, a link, a folder)
        Aberto,            // opened, for reading or for writing
        Modificado,        // written to, or its time of modification set
        FechadoAposGravar, // closed by a writer
        FechadoSemGravar,  // closed by a reader
        MovidoPara,        // renamed into the folder
        Saiu,              // removed or renamed away
        Perdidos,          // the system dropped events: nothing is known of what happened meanwhile
        PastaPerdida,      // the folder itself was removed or moved: the watch has ended
    };
    Tipo tipo;
    std::string nome; // empty for Perdidos and PastaPerdida
    bool pasta = false;
    // Pairs the two halves of a rename inside the folder (Saiu and MovidoPara); 0 otherwise.
    std::uint32_t par = 0;
};

// Whether a watch on the folder hears of every change to it: true on the local disks' own file
// systems (ext2/3/4, XFS, Btrfs, F2FS, tmpfs); false on a network share, whose server's and other
// clients' changes nobody here is told of, on FUSE, on anything else not known, and where the
// platform has no watch. A folder not made yet is judged by its nearest existing parent.
bool AvisosOuvemTudo(const std::string& pasta);

class VigiaDePasta {
public:
    // Whether this platform can watch a folder at all.
    static bool Disponivel();
    // Watches the folder (not its sub-folders); nullptr, with the reason in motivo, where the
    // platform or the folder allows no watch.
    static std::unique_ptr<VigiaDePasta> Abrir(const std::string& pasta, std::string& motivo);

    ~VigiaDePasta();
    VigiaDePasta(const VigiaDePasta&) = delete;
    VigiaDePasta& operator=(const VigiaDePasta&) = delete;
    VigiaDePasta(VigiaDePasta&&) = delete;
    VigiaDePasta& operator=(VigiaDePasta&&) = delete;

    [[nodiscard]] const std::string& Pasta() const { return pasta; }
    // What an event loop waits on: readable while events wait (a file descriptor on POSIX).
    [[nodiscard]] std::intptr_t Descritor() const { return descritor; }
    // The events that wait now, oldest first; never blocks. What happens to the folder itself
    // (a listing opens it) is not told, but for its loss.
    std::vector<EventoDePasta> Ler();
    // Whether the watch hears of every change to the folder (AvisosOuvemTudo when it was opened).
    [[nodiscard]] bool OuveTudo() const { return ouveTudo; }

private:
    VigiaDePasta(std::string pastaVigiada, std::intptr_t fd, bool ouveTudoNaPasta);

    std::string pasta;
    std::intptr_t descritor;
    bool ouveTudo;
};

// What a folder entry is, as the system describes it: enough to tell a new file, or the same
// file written again, from the one seen before.
struct DescricaoDeEntrada {
    std::uint64_t dispositivo = 0, inode = 0, tamanho = 0;
    std::int64_t modificacao = 0; // nanoseconds since the epoch of the system clock
    std::int64_t mudanca = 0;     // status change, nanoseconds (0 where the system keeps none)
    unsigned modo = 0;
    bool regular = false;
    bool operator==(const DescricaoDeEntrada&) const = default;
};

// The entry itself (a link is described, not followed) or, with seguirLink, what it leads to;
// nullopt when there is none.
std::optional<DescricaoDeEntrada> DescreverEntrada(const std::string& caminho, bool seguirLink = false);

// SIGTERM and SIGINT (Ctrl+C on Windows) ask the process to stop: ParadaPedida turns true and a
// wait in AguardarEventos ends at once. Nothing else happens in the handler.
void InstalarPedidoDeParada();
[[nodiscard]] bool ParadaPedida();

// Blocks until the watch has events to read (vigia may be null), a stop is asked, or the time has
// passed; true when the watch has events.
bool AguardarEventos(const VigiaDePasta* vigia, std::chrono::milliseconds limite);

} // namespace Plataforma
