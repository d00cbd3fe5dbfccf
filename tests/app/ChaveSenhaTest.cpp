/*
 * Checks which source the password-scrambling key comes from and that an empty one is refused. The
 * cases change two process-wide sources, the environment variable and the value set by the
 * program, so each test restores both before it ends: the guard object handles the variable and a
 * final call clears the set value.
 */
#include "ChaveSenha.h"

#include "AmbienteDeTeste.h"
#include "ChaveSenhaPadrao.h"
#include "DUZeDFeException.h"

#include <cstdlib>
#include <optional>

namespace {
// Keeps the process's BLOCOX_CHAVE_SENHA as it was found.
class VariavelGuardada {
public:
    VariavelGuardada() {
        if (const char* v = std::getenv(VariavelDaChaveDeSenha)) {
            original = v;
        }
    }
    // An absent variable is removed again rather than set to an empty text, which the code under
    // test treats as a key that was given.
    ~VariavelGuardada() {
        if (original) {
            setenv(VariavelDaChaveDeSenha, original->c_str(), 1);
        } else {
            unsetenv(VariavelDaChaveDeSenha);
        }
    }
    VariavelGuardada(const VariavelGuardada&) = delete;
    VariavelGuardada& operator=(const VariavelGuardada&) = delete;

private:
    std::optional<std::string> original;
};

TEST(ChaveDeEmbaralhamentoDeSenha, TheBuildValueTheEnvironmentAndTheSeamInThatOrderOfStrength) {
    const VariavelGuardada guarda;
    struct Case {
        std::optional<std::string> ambiente, definida;
        std::string esperada;
    } casos[] = {
        {std::nullopt, std::nullopt, ChaveSenhaPadrao},
        {"outra chave", std::nullopt, "outra chave"},
        {"outra chave", "da semente", "da semente"},
        {std::nullopt, "da semente", "da semente"},
    };
    // Both sources are set or cleared on each round, so nothing carries over from the case before.
    for (const auto& c : casos) {
        if (c.ambiente) {
            setenv(VariavelDaChaveDeSenha, c.ambiente->c_str(), 1);
        } else {
            unsetenv(VariavelDaChaveDeSenha);
        }
        DefinirChaveDeEmbaralhamentoDeSenha(c.definida);
        EXPECT_EQ(ChaveDeEmbaralhamentoDeSenha(), c.esperada);
    }
    // The guard restores the environment only; the value set by the program has to be cleared
    // here.
    DefinirChaveDeEmbaralhamentoDeSenha(std::nullopt);
}

TEST(ChaveDeEmbaralhamentoDeSenha, AnEmptyKeyIsRefusedNamingWhereItCameFrom) {
    const VariavelGuardada guarda;
    struct Case {
        std::optional<std::string> ambiente, definida;
        std::string mensagem;
    } casos[] = {
        {"", std::nullopt,
         "A chave de embaralhamento das senhas está vazia (variável de ambiente BLOCOX_CHAVE_SENHA); informe "
         "uma "
         "chave não vazia."},
        {"boa", "",
         "A chave de embaralhamento das senhas está vazia (definida pelo programa); informe uma chave não "
         "vazia."},
    };
    for (const auto& c : casos) {
        // Dereferenced without a check, so each case in this table must give the variable a value.
        setenv(VariavelDaChaveDeSenha, c.ambiente->c_str(), 1);
        DefinirChaveDeEmbaralhamentoDeSenha(c.definida);
        // In the second case the variable holds "boa", yet the call must throw: an empty set value
        // does not fall back to the environment.
        try {
            (void)ChaveDeEmbaralhamentoDeSenha();
            ADD_FAILURE() << "an empty key was accepted";
        } catch (const EDUZeDFeException& e) {
            EXPECT_EQ(std::string(e.what()), c.mensagem);
        }
    }
    DefinirChaveDeEmbaralhamentoDeSenha(std::nullopt);
}
} // namespace
