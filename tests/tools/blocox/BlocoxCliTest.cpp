// The blocox command line, run as a program: exit codes, what goes to standard output and
// error, the password from the environment or standard input, and signatures that the xmlsec1
// command line accepts.
#include "ArquivosDeTeste.h"
#include "DUZeDFeUtil.h"
#include "Excecoes.h"
#include "Juizes.h"
#include "PastaTemporaria.h"
#include "Processo.h"
#include "TokensDeTeste.h"

#include <chrono>
#include <ctime>
#include <gtest/gtest.h>
#include <regex>

using namespace apoio;

namespace {

using Saida = SaidaDePrograma;
using Argumentos = std::vector<std::string>;

// Runs the blocox executable as a child process and compares its exit status and both output
// streams with fixed texts or with facts obtained from openssl and xmlsec1. All runs pass through
// one helper, which controls how the password reaches the program: by environment variable, by
// standard input or not at all. The tests expect status 0 for success, 1 for a failure the program
// reports, an expired certificate included, and 2 for a misused command line. Those that need
// tokens set up the shared SoftHSM2 instance before the first run.
enum class Senha { Ambiente, Entrada, Nenhuma };

// Drops any inherited BLOCOX_SENHA before setting its own, so the shell that starts the tests
// cannot influence a result. By standard input the password is followed by a second line, which
// the program must not take as part of it. With Nenhuma the senha argument goes unused and the
// input is empty.
Saida Blocox(const Argumentos& argumentos, Senha modo = Senha::Ambiente,
             const std::string& senha = SenhaPki) {
    Argumentos linha{"env", "-u", "BLOCOX_SENHA"};
    if (modo == Senha::Ambiente) {
        linha.push_back("BLOCOX_SENHA=" + senha);
    }
    // env reads its options first, then the NAME=value pairs, then the program and its arguments,
    // so the pieces must be added in this order.
    linha.push_back(BLOCOX_EXECUTAVEL);
    linha.insert(linha.end(), argumentos.begin(), argumentos.end());
    return RodarPrograma(linha, modo == Senha::Entrada ? senha + "\nlinha seguinte ignorada\n" : "");
}

// Whole calendar days from today (local time) to the date.
int DiasAte(const DataHora& data) {
    const std::time_t agora = std::time(nullptr);
    std::tm local{};
    localtime_r(&agora, &local);
    using namespace std::chrono;
    // tm_year counts from 1900 and tm_mon from 0, hence the additions: 5 March 2030 arrives as 130
    // and 2. As sys_days both dates lose the time of day, so neither the hour nor a daylight
    // saving change affects the difference.
    const sys_days hoje =
        year_month_day{year{local.tm_year + 1900}, month{static_cast<unsigned>(local.tm_mon + 1)},
                       day{static_cast<unsigned>(local.tm_mday)}};
    const sys_days dia = year_month_day{year{data.ano}, month{static_cast<unsigned>(data.mes)},
                                        day{static_cast<unsigned>(data.dia)}};
    // Negative once the date has passed: seen from 1 March 2023, 28 February 2023 gives -1.
    return static_cast<int>((dia - hoje).count());
}

} // namespace

TEST(BlocoxCli, CertificadoImprimeUmFatoPorLinha) {
    struct Caso {
        const char* pfx;
        const char* pem;
        const char* titular;
        const char* cnpj;
        Senha modo;
        const char* aviso; // on standard error, before the date; empty when far from expiry
    };
    // The password route varies between cases, so both the variable and standard input are
    // exercised. legado.pfx is compared with ecnpj.pem because it must yield the same facts as
    // ecnpj.pfx. A certificate without CNPJ still prints that line, empty.
    const Caso casos[] = {
        {"ecnpj.pfx", "ecnpj.pem", "EMPRESA TESTE LTDA", "12345678000195", Senha::Ambiente, ""},
        {"ecnpj-oid.pfx", "ecnpj-oid.pem", "EMPRESA OID LTDA", "98765432000110", Senha::Entrada, ""},
        {"sem-cnpj.pfx", "sem-cnpj.pem", "FULANO SEM CNPJ", "", Senha::Ambiente, ""},
        {"longo.pfx", "longo.pem", "EMPRESA LONGA LTDA", "44555666000177", Senha::Entrada, ""},
        {"legado.pfx", "ecnpj.pem", "EMPRESA TESTE LTDA", "12345678000195", Senha::Ambiente, ""},
        // The test PKI makes it on the day of the build: ten days left.
        {"vence10.pfx", "vence10.pem", "EMPRESA QUASE VENCIDA LTDA", "55666777000188", Senha::Ambiente,
         "Certificado digital vence em "},
        {"expirado.pfx", "expirado.pem", "EMPRESA EXPIRADA LTDA", "11222333000181", Senha::Ambiente,
         "Certificado digital vencido em "},
    };
    for (const Caso& caso : casos) {
        const Saida s = Blocox({"certificado", "--pfx", Pki(caso.pfx)}, caso.modo);
        // The lines all the same, and a status a script can test: an expired certificate is 1.
        const bool vencido = std::string(caso.pfx) == "expirado.pfx";
        EXPECT_EQ(s.status, vencido ? 1 : 0) << caso.pfx << s.erro;
        // openssl prints the expiry like 2030-03-05 12:00:00Z; keeping only the digits leaves
        // 20300305120000, the compact form that is parsed here.
        const DataHora validade = LerDataHoraCompacta(SomenteDigitos(
            CampoSegundoOpenssl(Pki(caso.pem), {"-enddate", "-dateopt", "iso_8601"}, "notAfter=")));
        // The compat format separates the parts with slashes. Once the prefix has taken the first
        // one, C=BR/O=X/CN=Y becomes C=BR, O=X, CN=Y.
        const std::string subject = SubstituirTodos(
            CampoSegundoOpenssl(Pki(caso.pem), {"-subject", "-nameopt", "compat"}, "subject=/"), "/", ", ");
        // Six lines in fixed order: expiry, serial, subject, holder, CNPJ and days left. Comparing
        // the whole text also catches a missing blank line or any extra output.
        const std::string esperado = FormatarDataHoraBr("DD/MM/YYYY hh:nn:ss", validade) + "\n" +
                                     CampoSegundoOpenssl(Pki(caso.pem), {"-serial"}, "serial=") + "\n" +
                                     subject + "\n" + caso.titular + "\n" + caso.cnpj + "\n" +
                                     std::to_string(DiasAte(validade)) + "\n";
        EXPECT_EQ(s.padrao, esperado) << caso.pfx;
        const std::string aviso = std::string(caso.aviso);
        if (aviso.empty()) {
            EXPECT_EQ(s.erro, "") << caso.pfx;
        } else {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test; the program may add more after the date.
            EXPECT_EQ(s.erro.rfind(aviso + FormatarDataBr("DD/MM/YYYY", validade), 0), 0U) << s.erro;
        }
    }
}

TEST(BlocoxCli, AssinarComoOMonitorEVerificar) {
    const char* arquivos[] = {"reducaoz-linha-unica.xml", "reducaoz-indentado.xml", "estoque-linha-unica.xml",
                              "estoque-indentado.xml"};
    for (const char* arquivo : arquivos) {
        const PastaTemporaria pasta;
        const std::string saida = pasta.Em("assinado.xml");
        const Saida s =
            Blocox({"assinar", "--pfx", Pki("ecnpj.pfx"), DadoDeTeste(arquivo), saida}, Senha::Entrada);
        ASSERT_EQ(s.status, 0) << arquivo << s.erro;
        // A successful signing says nothing on either stream.
        EXPECT_EQ(s.padrao + s.erro, "");
        const std::string assinado = LerArquivoTeste(saida);
        // Holds for the indented inputs too: the signed document has to come out as a single line.
        EXPECT_EQ(assinado.find('\n'), std::string::npos);
        EXPECT_EQ(VerificarComXmlsec1(assinado).status, 0) << arquivo;

        // Verification must work with no password supplied.
        const Saida v = Blocox({"verificar", saida}, Senha::Nenhuma);
        EXPECT_EQ(v.status, 0) << arquivo;
        EXPECT_EQ(v.padrao, "Assinatura válida\n");

        std::string adulterado = assinado;
        // Swaps one character, ABC1234567890 becoming XBC1234567890. The document stays
        // well-formed and keeps its length, so only the signature check can notice.
        adulterado.replace(adulterado.find("ABC1234567890"), 1, "X");
        GravarArquivoTeste(saida, adulterado);
        const Saida inv = Blocox({"verificar", saida}, Senha::Nenhuma);
        EXPECT_EQ(inv.status, 1) << arquivo;
        EXPECT_EQ(inv.padrao, "Erro: Assinatura é inválida\n");
    }
}

TEST(BlocoxCli, MarcaDeOrdemDeBytesEDeclaracaoNaEntrada) {
    struct Caso {
        const char* nome;
        std::string prefixo;
        std::string comecoEsperado;
    };
    // The byte order mark and the line break after a declaration must both go. The declaration
    // itself is kept when it names the encoding and dropped when it does not.
    const Caso casos[] = {
        {"BOM", "\xEF\xBB\xBF", "<ReducaoZ "},
        {"BOM e declaração", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ReducaoZ "},
        {"declaração simples", "<?xml version=\"1.0\"?>\n", "<ReducaoZ "},
    };
    for (const Caso& caso : casos) {
        const PastaTemporaria pasta;
        GravarArquivoTeste(pasta.Em("e.xml"),
                           caso.prefixo + LerArquivoTeste(DadoDeTeste("reducaoz-indentado.xml")));
        const Saida s = Blocox({"assinar", "--pfx", Pki("ecnpj.pfx"), pasta.Em("e.xml"), pasta.Em("s.xml")});
        ASSERT_EQ(s.status, 0) << caso.nome << s.erro;
        const std::string assinado = LerArquivoTeste(pasta.Em("s.xml"));
        // The match must be at position 0, so a leftover mark or line break in front fails the
        // case.
        EXPECT_EQ(assinado.rfind(caso.comecoEsperado, 0), 0U) << caso.nome;
        EXPECT_EQ(VerificarComXmlsec1(assinado).status, 0) << caso.nome;
    }
}

TEST(BlocoxCli, ErrosDoSistemaSaemComStatus1) {
    const PastaTemporaria pasta;
    const std::string desconhecido = pasta.Em("outro.xml");
    GravarArquivoTeste(desconhecido, "<Outro><Mensagem/></Outro>\n");
    const std::string saida = pasta.Em("s.xml");
    const std::string faltando = pasta.Em("nao-existe.pfx");

    struct Caso {
        const char* nome;
        Argumentos argumentos;
        Senha modo;
        std::string senha;
        std::string erro;
    };
    // A wrong password and a missing one must give the same message. Texts are compared whole,
    // including the \r\n inside some of them and the final \n, and standard output has to stay
    // empty.
    const Caso casos[] = {
        {"senha errada",
         {"certificado", "--pfx", Pki("ecnpj.pfx")},
         Senha::Ambiente,
         "errada",
         "Erro ao ler informações do Certificado.\r\nProvavelmente a senha está errada\n"},
        {"sem senha",
         {"certificado", "--pfx", Pki("ecnpj.pfx")},
         Senha::Nenhuma,
         "",
         "Erro ao ler informações do Certificado.\r\nProvavelmente a senha está errada\n"},
        {"arquivo de certificado ausente",
         {"certificado", "--pfx", faltando},
         Senha::Ambiente,
         SenhaPki,
         "Arquivo: " + faltando + " não encontrado, e DadosPFX não informado\n"},
        {"documento desconhecido",
         {"assinar", "--pfx", Pki("ecnpj.pfx"), desconhecido, saida},
         Senha::Ambiente,
         SenhaPki,
         "Formato de Arquivo Desconhecido: " + desconhecido + "\n"},
        {"assinar com senha errada",
         {"assinar", "--pfx", Pki("ecnpj.pfx"), DadoDeTeste("estoque-linha-unica.xml"), saida},
         Senha::Entrada,
         "errada",
         "Erro ao ler informações do Certificado.\r\nProvavelmente a senha está errada\n"},
    };
    for (const Caso& caso : casos) {
        const Saida s = Blocox(caso.argumentos, caso.modo, caso.senha);
        EXPECT_EQ(s.status, 1) << caso.nome;
        EXPECT_EQ(s.erro, caso.erro) << caso.nome;
        EXPECT_EQ(s.padrao, "") << caso.nome;
    }
    // Two of the cases name this output path, and neither may leave a file there when it fails.
    EXPECT_FALSE(std::filesystem::exists(saida));

    // Only the status and the presence of some message are checked, not its wording.
    const Saida semArquivo = Blocox({"verificar", pasta.Em("nada.xml")}, Senha::Nenhuma);
    EXPECT_EQ(semArquivo.status, 1);
    EXPECT_FALSE(semArquivo.erro.empty());
}

TEST(BlocoxCli, ErrosDeUsoSaemComStatus2) {
    const std::string pfx = Pki("ecnpj.pfx");
    const std::string doc = DadoDeTeste("estoque-linha-unica.xml");
    // Each entry breaks the usage in its own way: no command or an unknown one, a missing
    // certificate, too few or too many files, an option without its value, a password given as an
    // argument, or --pfx combined with the token options --serie and --modulo.
    const Argumentos casos[] = {
        {},
        {"desconhecido"},
        {"assinar", doc, "/tmp/x.xml"},
        {"assinar", "--pfx", pfx, doc},
        {"assinar", "--pfx", pfx, doc, "/tmp/a.xml", "/tmp/b.xml"},
        {"assinar", "--pfx"},
        {"assinar", "--senha", "x", "--pfx", pfx, doc, "/tmp/x.xml"},
        {"verificar"},
        {"verificar", "a.xml", "b.xml"},
        {"certificado"},
        {"certificado", "--pfx", pfx, "extra"},
        {"certificado", "--pfx", pfx, "--serie", "01"},
        {"certificado", "--pfx", pfx, "--modulo", "m.so"},
        {"assinar", "--serie", "01", doc},
        {"certificados", "extra"},
    };
    for (const Argumentos& argumentos : casos) {
        SCOPED_TRACE(::testing::PrintToString(argumentos));
        // The default mode supplies the right password, so status 2 can come only from the
        // arguments.
        const Saida s = Blocox(argumentos);
        EXPECT_EQ(s.status, 2);
        EXPECT_NE(s.erro.find("uso"), std::string::npos) << s.erro;
        EXPECT_EQ(s.padrao, "");
    }
}

// The store on SoftHSM2 tokens: the child program inherits SOFTHSM2_CONF from this process.
TEST(BlocoxCli, CertificadosListaOsTokensPeloModuloPadraoOuODado) {
    TokensDeTeste::Instancia();
    // Fields are separated by tabs. The expected text stops after the tab that follows the CNPJ,
    // since the next field is not checked here.
    const std::string esperado = CampoSegundoOpenssl(Pki("ecnpj.pem"), {"-serial"}, "serial=") +
                                 "\tEMPRESA TESTE LTDA\t12345678000195\t";
    // Without --modulo the program has to find its default module and list the same five
    // certificates as with the module named.
    for (const Argumentos& modulo : {Argumentos{}, Argumentos{"--modulo", TokensDeTeste::ModuloSoftHsm()}}) {
        SCOPED_TRACE(::testing::PrintToString(modulo));
        Argumentos argumentos{"certificados"};
        argumentos.insert(argumentos.end(), modulo.begin(), modulo.end());
        const Saida s = Blocox(argumentos, Senha::Nenhuma);
        EXPECT_EQ(s.status, 0) << s.erro;
        EXPECT_EQ(s.erro, "");
        int linhas = 0;
        for (const char c : s.padrao) {
            linhas += c == '\n' ? 1 : 0;
        }
        // Three with their keys in sight, two on trust from tokens that hide keys until login.
        EXPECT_EQ(linhas, 5) << s.padrao;
        const std::size_t p = s.padrao.find(esperado);
        ASSERT_NE(p, std::string::npos) << s.padrao;
        // The search begins at this certificate's own entry, so a Token A on an earlier line
        // cannot satisfy it.
        EXPECT_NE(s.padrao.find("\tToken A\n", p), std::string::npos) << s.padrao;
        EXPECT_NE(s.padrao.find("\tEMPRESA OID LTDA\t98765432000110\t"), std::string::npos) << s.padrao;
    }
}

TEST(BlocoxCli, AssinarECertificadoComCertificadoDoToken) {
    TokensDeTeste::Instancia();
    const std::string serie = CampoSegundoOpenssl(Pki("ecnpj.pem"), {"-serial"}, "serial=");
    const PastaTemporaria pasta;
    const std::string saida = pasta.Em("assinado.xml");
    // For a token the PIN travels the same way as a PFX password, here by standard input and in
    // the next run by the variable.
    const Saida s = Blocox({"assinar", "--serie", serie, "--modulo", TokensDeTeste::ModuloSoftHsm(),
                            DadoDeTeste("reducaoz-indentado.xml"), saida},
                           Senha::Entrada, TokensDeTeste::PinA);
    ASSERT_EQ(s.status, 0) << s.erro;
    EXPECT_EQ(VerificarComXmlsec1(LerArquivoTeste(saida)).status, 0);

    // No --modulo this time: the serial alone must lead to the certificate through the default
    // module.
    const Saida c = Blocox({"certificado", "--serie", serie}, Senha::Ambiente, TokensDeTeste::PinA);
    EXPECT_EQ(c.status, 0) << c.erro;
    // The line breaks on both sides require the serial to fill a whole line, not just turn up
    // inside another one.
    EXPECT_NE(c.padrao.find("\n" + serie + "\n"), std::string::npos) << c.padrao;
    // Holder and CNPJ, then the days left until the expiry on the last line.
    const auto titular = c.padrao.find("\nEMPRESA TESTE LTDA\n12345678000195\n");
    ASSERT_NE(titular, std::string::npos) << c.padrao;
    const std::string dias =
        c.padrao.substr(titular + std::string("\nEMPRESA TESTE LTDA\n12345678000195\n").size());
    // regex_match has to cover everything left after the CNPJ, so a minus sign or a further line
    // would fail.
    EXPECT_TRUE(std::regex_match(dias, std::regex("[0-9]+\n"))) << c.padrao;

    // A wrong PIN must be reported as such, with the serial of the certificate whose key was
    // wanted.
    const Saida errado =
        Blocox({"assinar", "--serie", serie, DadoDeTeste("reducaoz-indentado.xml"), pasta.Em("outro.xml")},
               Senha::Ambiente, "0000");
    EXPECT_EQ(errado.status, 1);
    EXPECT_EQ(errado.erro, "Erro ao ler Chave do certificado: " + serie + "\r\nPIN incorreto.\n");

    // The PIN is right and the serial matches no certificate, so the error must speak of the
    // search and not of the login.
    const Saida desconhecido =
        Blocox({"certificado", "--serie", "0BADC0FFEE"}, Senha::Ambiente, TokensDeTeste::PinA);
    EXPECT_EQ(desconhecido.status, 1);
    EXPECT_EQ(desconhecido.erro, "Certificado Digital não encontrado!\n");
}
