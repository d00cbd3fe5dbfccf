// blocox configurar [--config ARQUIVO.ini] [--sem-verificar] SECAO/CHAVE=VALOR...: sets keys of
// the settings file without a desktop, through the same writer the window saves with. Passwords
// are scrambled the way the program reads them back, and come only from "-": BLOCOX_SENHA, else
// typed at the terminal without echo, else the next line of standard input; a password on the
// command line would be readable by every user of the machine. Every argument and every value is
// checked before anything is written, so a misuse leaves the file as it was: a value the program
// would misread (an environment other than H or P reads as homologation, a state outside the
// table has no address, an address of another scheme is refused at the first send) is refused, and
// so is a certificate that cannot be opened with its password or found on the module's tokens,
// since every file would then fail at the till. --sem-verificar leaves the certificate unchecked
// for a till set up before its token arrives; the values are checked all the same.
#include "Argumentos.h"
#include "ArquivoIni.h"
#include "ChaveSenha.h"
#include "ChavesDoArquivoDeConfiguracoes.h"
#include "Configuracoes.h"
#include "DUZeDFeUtil.h"
#include "EstadoDoPrograma.h"
#include "PlataformaTerminal.h"
#include "Relogio.h"
#include "Subcomandos.h"
#include "TabelaURL.h"
#include "TextoSecreto.h"
#include "Transmissao.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>

using namespace NomesDoArquivoDeConfiguracoes;

namespace {

struct Atribuicao {
    ChaveDeConfiguracao nome;
    std::string valor;
    TextoSecreto senha; // what "-" stood for, once asked
};

Atribuicao LerAtribuicao(const std::string& argumento) {
    const auto igual = argumento.find('=');
    const auto barra = argumento.find('/');
    if (igual == std::string::npos || barra == std::string::npos || barra > igual || barra == 0 ||
        barra + 1 == igual) {
        throw ErroDeUso("esperado SECAO/CHAVE=VALOR: " + argumento);
    }
    const std::string secao = argumento.substr(0, barra);
    const std::string chave = argumento.substr(barra + 1, igual - barra - 1);
    // Written in the program's own spelling, so that the file reads the same to a person.
    const std::optional<ChaveDeConfiguracao> conhecida = ChaveConhecida(secao, chave);
    if (!conhecida) {
        throw ErroDeUso("chave desconhecida: " + secao + "/" + chave);
    }
    Atribuicao a{*conhecida, argumento.substr(igual + 1), {}};
    if (ChaveDeSenha(a.nome) && a.valor != "-" && !a.valor.empty()) {
        throw ErroDeUso("a senha de " + a.nome.secao + "/" + a.nome.chave +
                        " vem de \"-\" (BLOCOX_SENHA ou digitada), nunca da linha de comando");
    }
    return a;
}

std::string Nome(const ChaveDeConfiguracao& c) {
    return c.secao + "/" + c.chave;
}

bool EhChave(const ChaveDeConfiguracao& c, const char* secao, const char* chave) {
    return c.secao == secao && c.chave == chave;
}

bool UFDaTabela(const std::string& uf) {
    const auto& chaves = ChavesDaTabelaURL();
    return std::ranges::find(chaves, ChaveDoEnderecoDaUF(uf, false)) != chaves.end();
}

std::string UFsDaTabela() {
    std::string lista;
    for (const std::string& chave : ChavesDaTabelaURL()) {
        if (chave.ends_with("-H")) {
            lista += (lista.empty() ? "" : ", ") + chave.substr(0, chave.size() - 2);
        }
    }
    return lista;
}

// Why the program would misread the value, or nothing when it reads it as meant. The comparisons
// are exact, as the program's own reading is: "p" is not production to it.
std::optional<std::string> RecusaDoValor(const Atribuicao& a) {
    const std::string atribuicao = Nome(a.nome) + "=" + a.valor + " recusado: ";
    if (EhChave(a.nome, SecaoConfig, ChaveAmbiente) && a.valor != ValorHomologacao &&
        a.valor != ValorProducao) {
        return atribuicao +
               "o ambiente \xC3\xA9 H (homologa\xC3\xA7\xC3\xA3o) ou P (produ\xC3\xA7\xC3\xA3o).";
    }
    if (EhChave(a.nome, SecaoConfig, ChaveUF) && !UFDaTabela(a.valor)) {
        return atribuicao + "o estado n\xC3\xA3o est\xC3\xA1 na tabela de endere\xC3\xA7os (" +
               UFsDaTabela() + ").";
    }
    if (EhChave(a.nome, SecaoConfig, ChaveTipo) && a.valor != TipoCapicom && a.valor != TipoOpenSSL) {
        return atribuicao + "o tipo \xC3\xA9 " + TipoCapicom + " (certificado no token) ou " + TipoOpenSSL +
               " (arquivo PFX).";
    }
    if (a.nome.secao == SecaoURL) {
        const std::string uf = a.nome.chave.substr(0, 2);
        if (!UFDaTabela(uf)) {
            return atribuicao + "o estado " + uf + " n\xC3\xA3o est\xC3\xA1 na tabela de endere\xC3\xA7os (" +
                   UFsDaTabela() + ").";
        }
        // An empty address is the table's own way of saying the state has no service.
        const std::string esquema = EsquemaDaUrl(a.valor);
        if (!a.valor.empty() && esquema != "http" && esquema != "https") {
            return atribuicao + "o endere\xC3\xA7o deve come\xC3\xA7"
                                "ar com http:// ou https://.";
        }
    }
    return std::nullopt;
}

// The keys that decide which certificate the program signs with, and how it opens it.
bool DecideOCertificado(const ChaveDeConfiguracao& c) {
    return EhChave(c, SecaoConfig, ChaveCertificado) || EhChave(c, SecaoConfig, ChaveTipo) ||
           EhChave(c, SecaoCertificado, ChaveSenhaDaSecao) || EhChave(c, SecaoCertificado, ChaveModuloPKCS11);
}

// The certificate settings as they will read once the assignments are written: the file as it is
// under the assignments. The password is left out: it is read only for a certificate to open.
ConfiguracoesDoPrograma CertificadoResultante(const ArquivoIni& ini, const std::string& chave,
                                              const std::vector<Atribuicao>& atribuicoes) {
    // Passwords are not read here; one the key in force cannot read back must not count yet.
    std::vector<std::string> senhasComOutraChave;
    const CamposDeConfiguracao campos = LerCamposDeConfiguracao(ini, chave, &senhasComOutraChave);
    ConfiguracoesDoPrograma c;
    c.Certificado = campos.certificado;
    c.TipoCapicom = campos.tipoCapicom;
    c.ArquivoCA = LerArquivoCA(ini);
    c.ModuloPKCS11 = LerModuloPKCS11(ini);
    for (const Atribuicao& a : atribuicoes) {
        if (EhChave(a.nome, SecaoConfig, ChaveCertificado)) {
            c.Certificado = a.valor;
        } else if (EhChave(a.nome, SecaoConfig, ChaveTipo)) {
            c.TipoCapicom = a.valor == TipoCapicom;
        } else if (EhChave(a.nome, SecaoCertificado, ChaveModuloPKCS11)) {
            c.ModuloPKCS11 = a.valor;
        } else if (EhChave(a.nome, SecaoCertificado, ChaveArquivoCA)) {
            c.ArquivoCA = a.valor;
        }
    }
    return c;
}

// The certificate's password as it will read: the one given now, else the stored one, which
// raises with its reason when it was scrambled under another key.
std::string SenhaResultante(const ArquivoIni& ini, const std::string& chave,
                            const std::vector<Atribuicao>& atribuicoes) {
    const auto senhaNova = std::ranges::find_if(atribuicoes, [](const Atribuicao& a) {
        return EhChave(a.nome, SecaoCertificado, ChaveSenhaDaSecao);
    });
    return senhaNova != atribuicoes.end() ? std::string(senhaNova->senha.Texto())
                                          : LerSenha(ini, SecaoCertificado, ChaveSenhaDaSecao, chave);
}

// Why the certificate the settings will name cannot sign, or nothing when it can (or none is
// named: clearing it is allowed). The token's PIN is not tried: a wrong one spends a try, and
// the token locks after a few.
std::optional<std::string> RecusaDoCertificado(const std::string& arquivo, const std::string& chave,
                                               const std::vector<Atribuicao>& atribuicoes) {
    const ArquivoIni ini(arquivo);
    ConfiguracoesDoPrograma c = CertificadoResultante(ini, chave, atribuicoes);
    if (c.Certificado.empty()) {
        return std::nullopt;
    }
    const std::string recusado = "Certificado " + c.Certificado + " recusado: ";
    SituacaoDoCertificado s;
    try {
        c.Senha = SenhaResultante(ini, chave, atribuicoes);
        s = LerSituacaoDoCertificado(c);
    } catch (const std::exception& e) {
        s.falha = e.what();
    }
    ApagarTexto(c.Senha);
    if (!s.falha.empty()) {
        return recusado + RemoverTrecho("\n", SubstituirTodos(s.falha, "\r\n", " "));
    }
    if (s.validade < Relogio::agora()) {
        return recusado + "vencido em " + FormatarDataBr("DD/MM/YYYY", s.validade) + ".";
    }
    return std::nullopt;
}

int Recusar(const std::vector<std::string>& recusas, const char* conclusao) {
    for (const std::string& r : recusas) {
        std::cerr << "blocox configurar: " << r << "\n";
    }
    std::cerr << conclusao << "\n";
    return 2;
}

} // namespace

int Configurar(const std::vector<std::string>& argumentos) {
    Argumentos opcoes;
    bool verificarCertificado = true;
    std::vector<Atribuicao> atribuicoes;
    for (std::size_t i = 0; i < argumentos.size(); ++i) {
        if (argumentos[i] == "--config") {
            if (i + 1 >= argumentos.size() || argumentos[i + 1].empty()) {
                throw ErroDeUso("--config sem valor");
            }
            opcoes.opcoes["config"] = argumentos[++i];
        } else if (argumentos[i] == "--sem-verificar") {
            verificarCertificado = false;
        } else if (argumentos[i].starts_with("--")) {
            throw ErroDeUso("op\xC3\xA7\xC3\xA3o desconhecida: " + argumentos[i]);
        } else {
            atribuicoes.push_back(LerAtribuicao(argumentos[i]));
        }
    }
    if (atribuicoes.empty()) {
        throw ErroDeUso("nenhuma chave para gravar");
    }
    const std::string arquivo = ArquivoDeConfiguracoes(opcoes);

    // Every bad value at once, before any password is asked for.
    std::vector<std::string> recusas;
    for (const Atribuicao& a : atribuicoes) {
        if (auto recusa = RecusaDoValor(a)) {
            recusas.push_back(std::move(*recusa));
        }
    }
    if (!recusas.empty()) {
        return Recusar(recusas, "Nada foi gravado.");
    }

    const std::string chave = ChaveDeEmbaralhamentoDeSenha();
    for (Atribuicao& a : atribuicoes) {
        if (ChaveDeSenha(a.nome) && a.valor == "-") {
            a.senha = SenhaDoCertificado("Senha (" + Nome(a.nome) + "): ");
        }
    }
    if (verificarCertificado &&
        std::ranges::any_of(atribuicoes, [](const Atribuicao& a) { return DecideOCertificado(a.nome); })) {
        if (auto recusa = RecusaDoCertificado(arquivo, chave, atribuicoes)) {
            return Recusar({*recusa}, "Nada foi gravado. Com --sem-verificar o certificado \xC3\xA9 gravado "
                                      "sem ser conferido.");
        }
    }

    ArquivoIni ini(arquivo);
    for (const Atribuicao& a : atribuicoes) {
        if (ChaveDeSenha(a.nome)) {
            std::string texto(a.senha.Texto());
            GravarSenha(ini, a.nome.secao, a.nome.chave, texto, chave);
            ApagarTexto(texto);
        } else {
            ini.GravarTexto(a.nome.secao, a.nome.chave, a.valor);
        }
        std::cout << Nome(a.nome) << " gravada em " << arquivo << "\n";
    }
    return 0;
}
