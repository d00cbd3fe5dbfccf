#pragma once

#include <utility>

// Runs an action when the scope it belongs to ends, by return or by exception: for the steps that
// must follow a call whatever the call did. The action must not throw (it runs in a destructor).
template <typename Acao> class AoSair {
public:
    explicit AoSair(Acao acaoAoSair) : acao(std::move(acaoAoSair)) {}
    ~AoSair() { acao(); }
    AoSair(const AoSair&) = delete;
    AoSair& operator=(const AoSair&) = delete;
    AoSair(AoSair&&) = delete;
    AoSair& operator=(AoSair&&) = delete;

private:
    Acao acao;
};
