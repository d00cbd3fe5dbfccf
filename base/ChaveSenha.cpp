#include "ChaveSenha.h"

#include "ArquivoIni.h"
#include "ChaveSenhaPadrao.h"
#include "DUZeDFeException.h"
#include "DUZeDFeUtil.h"

#include <array>
#include <cstdlib>
#include <mutex>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <utility>
#include <vector>

namespace {
std::optional<std::string>& chaveDefinida() {
    static std::optional<std::string> chave;
    return chave;
}

// The check value reads "1$SALT$DIGEST", both in hexadecimal; the leading figure names this form.
constexpr const char* VersaoDaConferencia = "1";
constexpr std::size_t TamanhoDoSal = 16;
constexpr std::size_t TamanhoDoResumo = 32;
// Every guess of the key against a copied file costs this many digests: a few milliseconds.
constexpr int IteracoesDaConferencia = 10000;

std::string ResumoDaChave(const std::string& sal, const std::string& chaveDeEmbaralhamento) {
    std::array<unsigned char, TamanhoDoResumo> resumo{};
    if (PKCS5_PBKDF2_HMAC(chaveDeEmbaralhamento.data(), static_cast<int>(chaveDeEmbaralhamento.size()),
                          reinterpret_cast<const unsigned char*>(sal.data()), static_cast<int>(sal.size()),
                          IteracoesDaConferencia, EVP_sha256(), static_cast<int>(resumo.size()),
                          resumo.data()) != 1) {
        ERR_clear_error();
        throw EDUZeDFeException("Falha ao calcular resumo");
    }
    return {reinterpret_cast<const char*>(resumo.data()), resumo.size()};
}

std::string NovaConferencia(const std::string& chaveDeEmbaralhamento) {
    std::array<unsigned char, TamanhoDoSal> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        ERR_clear_error();
        throw EDUZeDFeException("Falha ao iniciar o gerador de números aleatórios");
    }
    const std::string sal(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return std::string(VersaoDaConferencia) + "$" + BinarioParaHex(sal) + "$" +
           BinarioParaHex(ResumoDaChave(sal, chaveDeEmbaralhamento));
}

bool DigitosHex(const std::string& texto, std::size_t bytes) {
    return texto.size() == bytes * 2 &&
           texto.find_first_not_of("0123456789ABCDEFabcdef") == std::string::npos;
}

// A check value that is not in the form written here is no proof of the key either.
bool ChaveConfere(const std::string& conferencia, const std::string& chaveDeEmbaralhamento) {
    const std::size_t primeiro = conferencia.find('$');
    const std::size_t segundo =
        primeiro == std::string::npos ? primeiro : conferencia.find('$', primeiro + 1);
    if (segundo == std::string::npos || conferencia.substr(0, primeiro) != VersaoDaConferencia) {
        return false;
    }
    const std::string sal = conferencia.substr(primeiro + 1, segundo - primeiro - 1);
    const std::string resumo = conferencia.substr(segundo + 1);
    if (!DigitosHex(sal, TamanhoDoSal) || !DigitosHex(resumo, TamanhoDoResumo)) {
        return false;
    }
    const std::string esperado = HexParaBinario(resumo);
    const std::string calculado = ResumoDaChave(HexParaBinario(sal), chaveDeEmbaralhamento);
    return CRYPTO_memcmp(esperado.data(), calculado.data(), esperado.size()) == 0;
}

// The digest is slow on purpose, for whoever guesses keys against a copied file; the running program
// reads the same check value with the same key before every file and at every status look, so the
// answer is kept for the process: the same check value and key always give the same answer. A few
// pairs (the certificate's and the proxy's password, a key changed by a test).
class ConferenciasFeitas {
public:
    bool Conferir(const std::string& conferencia, const std::string& chaveDeEmbaralhamento) {
        {
            const std::scoped_lock trava(mutex);
            for (const Feita& feita : feitas) {
                if (feita.conferencia == conferencia && feita.chave == chaveDeEmbaralhamento) {
                    return feita.confere;
                }
            }
        }
        const bool confere = ChaveConfere(conferencia, chaveDeEmbaralhamento);
        const std::scoped_lock trava(mutex);
        if (feitas.size() >= Limite) {
            feitas.erase(feitas.begin());
        }
        feitas.push_back({conferencia, chaveDeEmbaralhamento, confere});
        return confere;
    }

private:
    struct Feita {
        std::string conferencia;
        std::string chave;
        bool confere = false;
    };
    static constexpr std::size_t Limite = 8;
    std::mutex mutex;
    std::vector<Feita> feitas;
};

bool ChaveConfereLembrando(const std::string& conferencia, const std::string& chaveDeEmbaralhamento) {
    static ConferenciasFeitas conferencias;
    return conferencias.Conferir(conferencia, chaveDeEmbaralhamento);
}
} // namespace

std::string ChaveDeEmbaralhamentoDeSenha() {
    std::string chave;
    std::string origem;
    if (chaveDefinida()) {
        chave = *chaveDefinida();
        origem = "definida pelo programa";
    } else if (const char* ambiente = std::getenv(VariavelDaChaveDeSenha); ambiente != nullptr) {
        chave = ambiente;
        origem = std::string("variável de ambiente ") + VariavelDaChaveDeSenha;
    } else {
        chave = ChaveSenhaPadrao;
        origem = "valor de compilação";
    }
    if (chave.empty()) {
        throw EDUZeDFeException("A chave de embaralhamento das senhas está vazia (" + origem +
                                "); informe uma chave não vazia.");
    }
    return chave;
}

void DefinirChaveDeEmbaralhamentoDeSenha(std::optional<std::string> chave) {
    chaveDefinida() = std::move(chave);
}

std::optional<std::string> LerSenhaConferida(const ArquivoIni& ini, const std::string& secao,
                                             const std::string& chave,
                                             const std::string& chaveDeEmbaralhamento) {
    const std::string embaralhada = HexParaBinario(ini.LerTexto(secao, chave, ""));
    const std::string conferencia = ini.LerTexto(secao, chave + SufixoDaConferencia, "");
    if (!embaralhada.empty() && !conferencia.empty() &&
        !ChaveConfereLembrando(conferencia, chaveDeEmbaralhamento)) {
        return std::nullopt;
    }
    return EmbaralharComChave(embaralhada, chaveDeEmbaralhamento);
}

std::string LerSenha(const ArquivoIni& ini, const std::string& secao, const std::string& chave,
                     const std::string& chaveDeEmbaralhamento) {
    std::optional<std::string> senha = LerSenhaConferida(ini, secao, chave, chaveDeEmbaralhamento);
    if (!senha) {
        throw EDUZeDFeException(TextoDeChaveDeSenhaDiferente(secao, chave));
    }
    return std::move(*senha);
}

std::string TextoDeChaveDeSenhaDiferente(const std::string& secao, const std::string& chave) {
    return "A senha [" + secao + "] " + chave +
           " do arquivo de configurações foi gravada com outra chave de embaralhamento (" +
           VariavelDaChaveDeSenha +
           "). Use a mesma chave na janela e em todos os comandos, ou grave a senha de novo.";
}

void GravarSenha(ArquivoIni& ini, const std::string& secao, const std::string& chave,
                 const std::string& senha, const std::string& chaveDeEmbaralhamento) {
    // In one write: a password beside a check value of another key would be refused for nothing.
    ini.GravarTextos(secao, {{chave, BinarioParaHex(EmbaralharComChave(senha, chaveDeEmbaralhamento))},
                             {chave + SufixoDaConferencia,
                              senha.empty() ? std::string() : NovaConferencia(chaveDeEmbaralhamento)}});
}
