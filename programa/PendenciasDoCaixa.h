#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

// What the authority still lacks from this till, counted against its limits. Santa Catarina's
// rules for till software (Ato DIAT 27/2018): the till must block itself once 20 Reducao Z
// transmissions are pending, or 5 Estoque ones, and a Reducao Z must be transmitted within 20
// days of being made.
struct LimitesDaAutoridade {
    std::size_t reducoesZ = 20;
    std::size_t estoques = 5;
    int diasDaReducaoZ = 20;
};

// A document is pending while it waits in the outbox or in the signed sub-folder, or while the
// latest attempt the ledger holds for its name failed, had an unknown outcome, was cut, was
// rejected or was answered without a receipt; an answer with a receipt ends it. A status request
// and a file of neither kind are no document.
struct PendenciasDoCaixa {
    std::size_t reducoesZ = 0;
    std::size_t estoques = 0;
    // The oldest pending Reducao Z: since its file was written or its first attempt without a
    // receipt, whichever came first.
    std::optional<std::chrono::seconds> idadeDaReducaoZ;
    std::string reducaoZMaisAntiga;
    std::string falhaDoLivro; // why the ledger could not be read (the folders still count)
};

// Reads the outbox folder, its signed sub-folder and the ledger (read only; a missing ledger holds
// nothing). Never raises.
PendenciasDoCaixa ContarPendencias(const std::string& pastaEnvio, const std::string& arquivoDoLivro,
                                   std::chrono::system_clock::time_point agora);
