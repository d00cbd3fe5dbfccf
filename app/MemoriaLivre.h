#pragma once

#include <cstddef>

// Gives the heap's free pages back to the system. A large document leaves, after it is freed,
// hundreds of megabytes of small free blocks (its parsed tree, its layout) that the allocator
// keeps for later; the window calls this after a cycle or a command that handled such a text, so
// that the process does not stay that large while it waits for the next one. Does nothing where
// the C library offers no such call.
void DevolverMemoriaLivre();

// A text of at least this many characters (or bytes) is large: what it leaves behind is worth
// giving back.
constexpr std::size_t TamanhoDeTextoGrande = std::size_t{1024} * 1024;

// Declared before the texts of a command, so that it goes after them: gives the free heap back
// then if one of the sizes it was shown was large, on the way out of an error too.
class DevolucaoDeMemoria {
public:
    DevolucaoDeMemoria() = default;
    ~DevolucaoDeMemoria() {
        if (grande) {
            DevolverMemoriaLivre();
        }
    }
    DevolucaoDeMemoria(const DevolucaoDeMemoria&) = delete;
    DevolucaoDeMemoria& operator=(const DevolucaoDeMemoria&) = delete;
    DevolucaoDeMemoria(DevolucaoDeMemoria&&) = delete;
    DevolucaoDeMemoria& operator=(DevolucaoDeMemoria&&) = delete;

    void Considerar(std::size_t tamanho) { grande = grande || tamanho >= TamanhoDeTextoGrande; }

private:
    bool grande = false;
};
