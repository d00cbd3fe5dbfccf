// blocox: signs, checks and describes Bloco X documents and certificates from the command
// line, with the same core the monitor uses.
#include "Ajuda.h"
#include "DUZeDFeException.h"
#include "DUZeDFeSSL.h"
#include "ProcessoDoPrograma.h"
#include "Subcomandos.h"

#include <algorithm>
#include <array>
#include <iostream>
#include <string>
#include <vector>

namespace {

// New subcommands join this table; each lives in a file of its own.
constexpr std::array<Subcomando, 12> Subcomandos{{
    {"assinar", "--pfx CERT.pfx | --serie SERIE [--modulo MODULO] ENTRADA.xml SAIDA.xml", Assinar},
    {"verificar", "ARQUIVO.xml", Verificar},
    {"certificado", "--pfx CERT.pfx | --serie SERIE [--modulo MODULO]", Certificado},
    {"certificados", "[--modulo MODULO]", Certificados},
    {"enviar", "ARQUIVO_ASSINADO.xml [--config ARQUIVO.ini]", Enviar},
    {"consultar", "RECIBO [--config ARQUIVO.ini]", Consultar},
    {"validar", "ARQUIVO_ASSINADO.xml [--config ARQUIVO.ini]", Validar},
    {"monitorar", "[--config ARQUIVO.ini]", Monitorar},
    {"estado",
     "[--config ARQUIVO.ini] [--json] [--espera-aviso 1h] [--espera-critico 24h] [--erro-recente 24h] "
     "[--certificado-dias 30] [--sem-envio-critico 5d]",
     Estado},
    {"historico", "[--desde AAAA-MM-DD] [--json] [--config ARQUIVO.ini]", Historico},
    {"modulos", "", Modulos},
    {"configurar", "[--config ARQUIVO.ini] [--sem-verificar] SECAO/CHAVE=VALOR...", Configurar},
}};

// The list comes from the Subcomandos table, so a new entry shows up here by itself. The caller
// picks the stream: standard output when help was asked for, standard error after a misuse.
void MostrarUso(std::ostream& saida) {
    saida << "uso:\n";
    for (const Subcomando& s : Subcomandos) {
        saida << "  blocox " << s.nome << " " << s.uso << "\n";
    }
    saida << "Em assinar e certificado, a senha do certificado (o PIN do token, com --serie) vem da\n"
             "variável BLOCOX_SENHA; sem ela, é digitada no terminal (sem eco) ou lida da primeira linha\n"
             "da entrada padrão.\n";
    saida << "--serie usa um certificado dos tokens do módulo PKCS#11 (padrão: " << ModuloPKCS11Padrao
          << ").\n";
    saida
        << "enviar, consultar, validar e monitorar tomam certificado, senha, proxy e endereço do arquivo de\n"
           "configurações (padrão: VirodizedOzureZ.ini na pasta do blocox, ou em\n"
           "~/.config/VirodizedOzureZ/ quando o blocox está instalado).\n";
    saida << AjudaGeral();
}

void MostrarAjuda(const Subcomando& s, std::ostream& saida) {
    saida << "uso: blocox " << s.nome << " " << s.uso << "\n" << AjudaDoSubcomando(s.nome);
}

// Looks at every argument, wherever it stands, so "blocox enviar nota.xml --help" shows the help
// and sends nothing.
bool PedeAjuda(const std::vector<std::string>& argumentos) {
    return std::ranges::any_of(argumentos, [](const std::string& a) { return a == "--help" || a == "-h"; });
}

// Returns 0 for help and version, 2 for a misuse, and otherwise the subcommand's own status.
// Exceptions other than ErroDeUso pass through to main, which turns them into 1.
int Despachar(int argc, char** argv) {
    // This must come first: argv[1] and the range starting at argv + 2 below rely on argc being at
    // least 2.
    if (argc < 2) {
        MostrarUso(std::cerr);
        return 2;
    }
    const std::string nome = argv[1];
    if (nome == "--help" || nome == "-h" || nome == "ajuda") {
        MostrarUso(std::cout);
        return 0;
    }
    if (nome == "--version") {
        std::cout << "blocox " << VersaoDoBlocox() << "\n";
        return 0;
    }
    // Drops the program and subcommand names: for "blocox validar a.xml" argc is 3 and the vector
    // holds just "a.xml".
    const std::vector<std::string> argumentos(argv + 2, argv + argc);
    for (const Subcomando& s : Subcomandos) {
        if (nome == s.nome) {
            // Asked before executar runs, so help works even when the required arguments are
            // absent.
            if (PedeAjuda(argumentos)) {
                MostrarAjuda(s, std::cout);
                return 0;
            }
            try {
                // ErroDeUso is caught around this call because the entry's usage line is at hand;
                // left to main, it would match std::exception and exit with 1 instead of 2.
                return s.executar(argumentos);
            } catch (const ErroDeUso& e) {
                std::cerr << "blocox " << s.nome << ": " << e.what() << "\nuso: blocox " << s.nome << " "
                          << s.uso << "\n";
                return 2;
            }
        }
    }
    // Reached only when no name matched, since a matching entry either returns or throws.
    std::cerr << "blocox: subcomando desconhecido: " << nome << "\n";
    MostrarUso(std::cerr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    int status = 1;
    {
        // Lives through the whole command, including the handlers that print its error, and is
        // destroyed at the end of this block, before the final flush.
        const ProcessoDoPrograma processo;
        try {
            status = Despachar(argc, argv);
        } catch (const EDUZeDFeException& e) {
            std::cerr << e.what() << "\n";
            status = 1;
        } catch (const std::exception& e) {
            std::cerr << e.what() << "\n";
            status = 1;
        }
    }
    // What a command printed must have reached its reader before success is reported.
    if (!std::cout.flush() && status == 0) {
        // Only a status of 0 is changed to 1 here; a command that already failed keeps its own, so
        // a misuse still exits with 2.
        std::cerr << "blocox: não foi possível escrever a saída\n";
        status = 1;
    }
    return status;
}
