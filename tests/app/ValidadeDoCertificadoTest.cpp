// The certificate's expiry told ahead of time: the rule itself, and the window that runs it at
// start and once a day with a real PFX of the test PKI.
#include "ValidadeDoCertificado.h"

#include "AcessoAoPrincipal.h"
#include "AmbienteDeTeste.h"
#include "ApoioTransporte.h"
#include "ArquivoIni.h"
#include "ChaveSenha.h"
#include "DUZeDFeException.h"
#include "DUZeDFeUtil.h"
#include "ListaDeLog.h"
#include "Relogio.h"
#include "uPrincipal.h"

#include <chrono>
#include <ctime>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// The clock stays at 15/12/2026 10:00 and each case moves the expiry. Warnings begin at 30 days
// inclusive: 14/01/2027 is 16 + 14 = 30 days away and warns, 15/01/2027 is silent. Days are
// counted by calendar date, not by elapsed hours, so 16/12 at 00:30, only 14.5 hours away, still
// reads "falta 1 dia". Expiry itself is decided with the time of day: on 15/12, 18:00 gives "vence
// hoje" and 09:59:59 is already "vencido".
TEST(AvisoDaValidade, WarnsWithinThirtyDaysAndTellsAnExpiredCertificate) {
    const DataHora agora{2026, 12, 15, 10, 0, 0, 0};
    struct Case {
        DataHora validade;
        std::optional<AvisoDeValidade> esperado;
    } casos[] = {
        {{2027, 1, 15, 0, 0, 0, 0}, std::nullopt}, // 31 days
        {{2027, 1, 14, 23, 59, 59, 0},
         AvisoDeValidade{"aviso", "Certificado digital vence em 14/01/2027 (faltam 30 dias)."}},
        {{2026, 12, 25, 23, 59, 59, 0},
         AvisoDeValidade{"aviso", "Certificado digital vence em 25/12/2026 (faltam 10 dias)."}},
        {{2026, 12, 16, 0, 30, 0, 0},
         AvisoDeValidade{"aviso", "Certificado digital vence em 16/12/2026 (falta 1 dia)."}},
        {{2026, 12, 15, 18, 0, 0, 0},
         AvisoDeValidade{"aviso", "Certificado digital vence em 15/12/2026 (vence hoje)."}},
        {{2026, 12, 15, 9, 59, 59, 0},
         AvisoDeValidade{"erro",
                         "Certificado digital vencido em 15/12/2026: os arquivos não serão aceitos até a "
                         "troca do certificado."}},
        {{2021, 6, 30, 23, 59, 59, 0},
         AvisoDeValidade{"erro",
                         "Certificado digital vencido em 30/06/2021: os arquivos não serão aceitos até a "
                         "troca do certificado."}},
    };
    for (const auto& c : casos) {
        const auto aviso = AvisoDaValidade(agora, c.validade);
        // An ASSERT, because the comparisons below dereference both optionals; the formatted date
        // tells which case failed.
        ASSERT_EQ(aviso.has_value(), c.esperado.has_value()) << FormatarDataBr("DD/MM/YYYY", c.validade);
        if (aviso) {
            EXPECT_EQ(aviso->tipo, c.esperado->tipo);
            EXPECT_EQ(aviso->mensagem, c.esperado->mensagem);
        }
    }
    // 25 hours apart, yet two days: 2024 is a leap year, so 29/02 lies between the two dates.
    EXPECT_EQ(DiasRestantes(DataHora{2024, 2, 28, 23, 0, 0, 0}, DataHora{2024, 3, 1, 0, 0, 0, 0}), 2);
}

// Conferir gets the moment and a function that reads the expiry, and calls that function only when
// the day still needs a check. The counters show whether a read took place, which an empty result
// alone would not tell.
TEST(VigiaDeValidade, ReadsTheCertificateOncePerDayEvenWhenItCannotBeRead) {
    VigiaDeValidade vigia;
    int leituras = 0;
    const auto ler = [&leituras] {
        ++leituras;
        return DataHora{2026, 12, 25, 23, 59, 59, 0};
    };
    EXPECT_TRUE(vigia.Conferir(DataHora{2026, 12, 15, 8, 0, 0, 0}, ler));
    // Still 15/12, so nothing comes back and ler is not called, although the certificate is within
    // the 30 days.
    EXPECT_FALSE(vigia.Conferir(DataHora{2026, 12, 15, 23, 59, 0, 0}, ler));
    // One second past midnight is enough for a new day: the expiry is read again and 25 - 16
    // leaves 9 days.
    const auto amanha = vigia.Conferir(DataHora{2026, 12, 16, 0, 0, 1, 0}, ler);
    ASSERT_TRUE(amanha);
    EXPECT_EQ(amanha->mensagem, "Certificado digital vence em 25/12/2026 (faltam 9 dias).");
    // Three checks, two reads: one for each date.
    EXPECT_EQ(leituras, 2);

    // A wrong PIN is not tried again the same day (a token locks itself after a few).
    VigiaDeValidade comFalha;
    int tentativas = 0;
    const auto falhar = [&tentativas]() -> DataHora {
        ++tentativas;
        throw EDUZeDFeException("senha errada");
    };
    // Conferir absorbs the reader's exception and returns nothing; the failed try still uses up
    // the day, so the call one second later does not reach falhar.
    EXPECT_FALSE(comFalha.Conferir(DataHora{2026, 12, 15, 8, 0, 0, 0}, falhar));
    EXPECT_FALSE(comFalha.Conferir(DataHora{2026, 12, 15, 8, 0, 1, 0}, falhar));
    EXPECT_EQ(tentativas, 1);

    // No certificate configured yet: the day stays open for the one chosen later.
    VigiaDeValidade semCertificado;
    // A default DataHora means there is no expiry to judge. Unlike a failed read, it does not
    // close the day, so the check at 09:00 reads again and warns about 20/12.
    EXPECT_FALSE(semCertificado.Conferir(DataHora{2026, 12, 15, 8, 0, 0, 0}, [] { return DataHora{}; }));
    EXPECT_TRUE(semCertificado.Conferir(DataHora{2026, 12, 15, 9, 0, 0, 0},
                                        [] { return DataHora{2026, 12, 20, 0, 0, 0, 0}; }));
}

DataHora Hoje(int diasAMais) {
    const std::time_t t = std::time(nullptr) + static_cast<std::time_t>(diasAMais) * 24 * 3600;
    std::tm local{};
    localtime_r(&t, &local);
    // tm_year counts from 1900 and tm_mon from 0. The hour is fixed at noon so that separate calls
    // on one date give equal values, which the exact comparison of log lines relies on.
    return DataHora{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, 12, 0, 0, 0};
}

// The window started on the real day (the test PKI is made again each day, so vence10.pfx
// expires ten days from today), with a PFX and its password in the settings file.
class ValidadeNaJanela : public AmbienteDoPrograma {
protected:
    // The order matters: the clock and the settings must be in place before the window is built,
    // because its first check runs during the start and the tests read the log as soon as this
    // returns.
    void Iniciar(const std::string& pfx) {
        Relogio::definir([] { return Hoje(0); });
        {
            // The inner block ends the ini object's life before the window reads the same file.
            ArquivoIni ini(ArquivoIniDoPrograma());
            ini.GravarTexto("CONFIG", "Certificado", Pki(pfx));
            ini.GravarTexto("CONFIG", "Tipo", "OPENSSL");
            GravarSenha(ini, "Certificado", "Senha", "senha-teste", ChaveDeEmbaralhamentoDeSenha());
            ini.GravarTexto("Monitor", "PastaEnvio", (pasta / "envio").string());
            ini.GravarTexto("Monitor", "PastaRetorno", (pasta / "retorno").string());
            ini.GravarTexto("Monitor", "PastaBackup", (pasta / "backup").string());
        }
        janela = std::make_unique<TfrmPrincipal>(dialogos, [] { return true; });
    }
    // The lines about the certificate's expiry, oldest first.
    [[nodiscard]] std::vector<std::string> LinhasDeValidade() const {
        std::vector<std::string> linhas;
        // The list shows the newest line at row 0, so walking from the last row up gives the
        // oldest first. An empty list starts at -1 and skips the loop.
        for (int i = janela->lbLog->count() - 1; i >= 0; --i) {
            const std::string linha = janela->lbLog->texto(i).toStdString();
            // The text stops at "venc" to match both "vence em" and "vencido em".
            if (linha.find("Certificado digital venc") != std::string::npos) {
                linhas.push_back(linha);
            }
        }
        return linhas;
    }
    void TearDown() override {
        // The window goes first, while dialogos and whatever the base class tears down still
        // exist.
        janela.reset();
        AmbienteDoPrograma::TearDown();
    }

    // Declared before janela: members are destroyed in reverse order, so the window never outlives
    // the dialogs it was built on.
    DialogosRoteirizados dialogos;
    std::unique_ptr<TfrmPrincipal> janela;
    [[nodiscard]] const std::vector<std::string>& Notificacoes() const {
        // Dereferences janela, so Iniciar must have run first.
        return AcessoAoPrincipal::NotificacoesMostradas(*janela);
    }
};

// Builds the whole log line as the window writes it, such as "(aviso) 2026-12-15 12:00:00 - " and
// the message; nn stands for the minutes.
std::string LinhaDoDia(const DataHora& dia, const std::string& tipo, const std::string& mensagem) {
    return "(" + tipo + ") " + FormatarDataHoraBr("YYYY-MM-DD hh:nn:ss", dia) + " - " + mensagem;
}

TEST_F(ValidadeNaJanela, ACertificateExpiringInTenDaysWarnsAtStartAndOncePerDay) {
    Iniciar("vence10.pfx");
    const std::string vencimento = FormatarDataBr("DD/MM/YYYY", Hoje(10));
    const std::vector<std::string> noInicio{
        LinhaDoDia(Hoje(0), "aviso", "Certificado digital vence em " + vencimento + " (faltam 10 dias).")};
    // Comparing the whole vector also proves that the start wrote no second line.
    EXPECT_EQ(LinhasDeValidade(), noInicio);
    ASSERT_EQ(Notificacoes().size(), 1U);
    EXPECT_EQ(Notificacoes()[0], "Certificado digital vence em " + vencimento + " (faltam 10 dias).");

    // Later the same day: nothing more.
    AcessoAoPrincipal::ConferirValidadeDoCertificado(*janela);
    EXPECT_EQ(LinhasDeValidade(), noInicio);
    EXPECT_EQ(Notificacoes().size(), 1U);

    // The next day: one more line and one more notification.
    Relogio::definir([] { return Hoje(1); });
    AcessoAoPrincipal::ConferirValidadeDoCertificado(*janela);
    AcessoAoPrincipal::ConferirValidadeDoCertificado(*janela);
    std::vector<std::string> esperado = noInicio;
    esperado.push_back(
        LinhaDoDia(Hoje(1), "aviso", "Certificado digital vence em " + vencimento + " (faltam 9 dias)."));
    EXPECT_EQ(LinhasDeValidade(), esperado);
    EXPECT_EQ(Notificacoes().size(), 2U);
}

// This PFX has a fixed expiry in the past, so the message holds a literal date; only the line's
// time stamp follows today.
TEST_F(ValidadeNaJanela, AnExpiredCertificateIsToldAtStart) {
    Iniciar("expirado.pfx");
    const std::vector<std::string> esperado{
        LinhaDoDia(Hoje(0), "erro",
                   "Certificado digital vencido em 30/06/2021: os arquivos não serão aceitos até a troca do "
                   "certificado.")};
    EXPECT_EQ(LinhasDeValidade(), esperado);
    EXPECT_EQ(Notificacoes().size(), 1U);
}

TEST_F(ValidadeNaJanela, ACertificateFarFromItsExpirySaysNothing) {
    Iniciar("ecnpj.pfx");
    EXPECT_TRUE(LinhasDeValidade().empty());
    EXPECT_TRUE(Notificacoes().empty());
}
} // namespace
