/*
 * Supplies the help and version texts of the blocox program. A caller gives a subcommand's name,
 * which is looked up in one constant table, and gets back the text paired with it; the general
 * help and the version need no argument. The functions return views and print nothing, so the
 * output and its destination are the caller's business. No state changes here, so they may be
 * called in any order. The texts are prose for users: nothing in this code ties the limits,
 * statuses and file names they quote to the code that applies them, so both have to be changed
 * together.
 */
#include "Ajuda.h"

#include <array>
#include <utility>

namespace {

using namespace std::string_view_literals;

// Pairs a subcommand's name with its text. The 12 must follow the table: one entry too many does
// not compile, while a number too large compiles and leaves pairs of empty views at the end. A
// text is a run of adjacent literals that the compiler joins, so a line breaks only where \n is
// written, and a piece that does not end a line needs its own space. The sv after the last piece
// covers the joined whole. Every text ends with \n, so whatever is printed next starts on a new
// line.
constexpr std::array<std::pair<std::string_view, std::string_view>, 12> Textos{{
    {"assinar",
     "Assina um documento Bloco X (Redução Z ou Estoque) como o monitoramento assina, com um arquivo\n"
     "PFX (--pfx) ou com um certificado de token ou cartão (--serie, número de série do certificado;\n"
     "--modulo escolhe o módulo PKCS#11).\n"
     "Saída: o documento assinado gravado em SAIDA.xml; nada na saída padrão.\n"
     "Senha: variável BLOCOX_SENHA; senão digitada no terminal (sem eco); senão a primeira linha da\n"
     "entrada padrão.\n"
     "Status: 0 assinado; 1 erro (arquivo, certificado, senha, documento); 2 uso incorreto.\n"sv},
    {"verificar",
     "Confere a assinatura de um documento Bloco X assinado.\n"
     "Saída: \"Assinatura válida\", ou o motivo da recusa, na saída padrão.\n"
     "Status: 0 assinatura válida; 1 assinatura inválida ou arquivo ilegível; 2 uso incorreto.\n"sv},
    {"certificado",
     "Mostra o certificado de um arquivo PFX (--pfx) ou de um token ou cartão (--serie).\n"
     "Saída, uma linha cada: validade (DD/MM/AAAA hh:mm:ss), número de série, assunto, titular, CNPJ\n"
     "e dias até o vencimento (negativo depois dele). Perto do vencimento, ou vencido, o aviso vai\n"
     "também para a saída de erro.\n"
     "Senha: variável BLOCOX_SENHA; senão digitada no terminal (sem eco); senão a primeira linha da\n"
     "entrada padrão.\n"
     "Status: 0 certificado válido; 1 certificado vencido ou erro (arquivo, senha, token); 2 uso\n"
     "incorreto.\n"sv},
    {"certificados",
     "Lista os certificados dos tokens e cartões do módulo PKCS#11 (--modulo, ou o padrão). Não\n"
     "pede PIN.\n"
     "Saída, um certificado por linha, campos separados por tabulação: número de série, titular,\n"
     "CNPJ, validade e rótulo do token.\n"
     "Status: 0 listado (mesmo vazio); 1 erro do módulo; 2 uso incorreto.\n"sv},
    {"enviar",
     "Transmite um documento Bloco X já assinado ao serviço de recepção (método Enviar).\n"
     "Certificado, senha, proxy e endereço vêm do arquivo de configurações (--config, ou o padrão),\n"
     "não da variável BLOCOX_SENHA.\n"
     "Saída: o resultado devolvido pelo serviço, na saída padrão.\n"
     "Status: 0 o serviço respondeu (leia a resposta: ela pode ser uma rejeição); 1 arquivo vazio ou\n"
     "sem assinatura, ou sem resposta do serviço (rede, certificado, endereço); 2 uso incorreto.\n"sv},
    {"consultar",
     "Consulta no serviço de recepção a situação de um recibo devolvido por um envio.\n"
     "Certificado, senha, proxy e endereço vêm do arquivo de configurações (--config, ou o padrão).\n"
     "Saída: o resultado devolvido pelo serviço, na saída padrão.\n"
     "Status: 0 o serviço respondeu; 1 sem resposta do serviço; 2 uso incorreto.\n"sv},
    {"validar",
     "Pede ao serviço de recepção que valide um documento assinado, sem recebê-lo.\n"
     "Certificado, senha, proxy e endereço vêm do arquivo de configurações (--config, ou o padrão).\n"
     "Saída: o resultado devolvido pelo serviço, na saída padrão.\n"
     "Status: 0 o serviço respondeu (leia a resposta); 1 arquivo vazio ou sem assinatura, ou sem\n"
     "resposta do serviço; 2 uso incorreto.\n"sv},
    {"monitorar",
     "Monitora a pasta de envio sem janela, como o programa de janela: assina, transmite e responde\n"
     "cada arquivo na pasta de retorno. Lê o arquivo de configurações (--config, ou o padrão) só ao\n"
     "iniciar: depois de alterá-lo, reinicie o comando. A senha vem do arquivo de configurações.\n"
     "Saída: o registro de atividades, uma linha por evento: \"(tipo) AAAA-MM-DD hh:mm:ss - texto\".\n"
     "SIGTERM ou SIGINT (Ctrl+C) encerram depois do arquivo em andamento.\n"
     "Status: 0 encerrado por sinal; 1 configurações ilegíveis ou monitoramento interrompido por um\n"
     "erro (uma pasta que não pode ser criada, por exemplo); 2 uso incorreto.\n"sv},
    {"estado",
     "Verifica a situação do programa para ferramentas de monitoramento (Nagios, Zabbix), só pelo\n"
     "arquivo de configurações, pelas pastas e pelo livro do caixa; lê o certificado (o PFX com a\n"
     "senha gravada, o token sem login: nenhum PIN é gasto).\n"
     "Saída: a primeira linha \"BLOCOX <NIVEL> - <resumo> | <dados>\", depois um achado por linha;\n"
     "com --json, um objeto JSON. Os limites de tempo aceitam s, m (ou min), h e d.\n"
     "WARNING: arquivo esperando há mais de 1 h, resposta de erro recente sem resposta depois dela,\n"
     "resposta rejeitada pela SEFAZ (situação 2) recente, certificado perto do fim\n"
     "ou não configurado, pasta a criar, endereço do serviço sem TLS (http://: o documento vai sem\n"
     "criptografia e sem o certificado do cliente).\n"
     "CRITICAL: arquivos esperando e nenhum monitor (janela ou blocox monitorar) com a pasta de\n"
     "envio, espera de mais de 24 h, pasta que não pode ser gravada, certificado vencido ou\n"
     "inutilizável (senha errada, arquivo ou número de série não encontrado, token inacessível), nada\n"
     "transmitido há 5 dias, nenhum endereço do serviço para o estado e o ambiente (chave URL/UF-P\n"
     "ou URL/UF-H), endereço com outro protocolo, senha gravada com outra chave de embaralhamento\n"
     "(BLOCOX_CHAVE_SENHA).\n"
     "Limites da autoridade (SC, Ato DIAT 27/2018: o PAF bloqueia com 20 Reduções Z ou 5 Estoques\n"
     "pendentes; a Redução Z vai em até 20 dias): documentos na pasta de envio ou de assinados, ou\n"
     "cujo último envio no livro do caixa (blocox historico) não teve recibo. WARNING a partir de 10\n"
     "Reduções Z, 3 Estoques ou 10 dias; CRITICAL a partir de 16, 4 ou 16 dias.\n"
     "Status: 0 OK; 1 WARNING; 2 CRITICAL; 3 UNKNOWN (inclusive uso incorreto).\n"sv},
    {"historico",
     "Lista o livro do caixa: cada tentativa de envio de um documento, a mais recente primeiro. O livro\n"
     "fica ao lado do arquivo de configurações (--config, ou o padrão), com o nome dele terminado em\n"
     "\"-livro.sqlite\"; o monitoramento o grava, este comando só o lê.\n"
     "--desde AAAA-MM-DD: só as tentativas desse dia em diante (dia local).\n"
     "Saída: uma linha por tentativa: data e hora, nome, tipo, resultado (enviando, recebido,\n"
     "rejeitado, respondido, falha, incerto, interrompido), \"(reenvio)\" quando o mesmo documento já\n"
     "tinha ido sem resposta, recibo, situação, motivo da falha, arquivo de resposta e cópia no\n"
     "backup; com --json, um objeto JSON.\n"
     "Status: 0 listado (mesmo vazio); 1 livro ilegível; 2 uso incorreto.\n"sv},
    {"modulos",
     "Lista os módulos PKCS#11 que o certificado de token ou cartão pode usar.\n"
     "Saída, um módulo por linha, campos separados por tabulação: caminho, nome e origem (\"p11-kit\"\n"
     "ou \"disco\"); o primeiro é o padrão.\n"
     "Status: 0 listado; 1 erro; 2 uso incorreto.\n"sv},
    {"configurar",
     "Grava chaves do arquivo de configurações (--config, ou o padrão) sem a janela, por exemplo\n"
     "CONFIG/Certificado=/caminho/cert.pfx, Monitor/PastaEnvio=/caminho/envio ou\n"
     "URL/SC-P=https://endereco. Só aceita as chaves que o programa lê. As senhas (Certificado/Senha,\n"
     "Proxy/Senha) são gravadas embaralhadas como o programa as lê, e só com o valor \"-\": vêm da\n"
     "variável BLOCOX_SENHA, senão são digitadas no terminal (sem eco), senão lidas da próxima linha\n"
     "da entrada padrão. Um valor vazio apaga a senha. Ao lado de cada senha vai um valor de conferência\n"
     "da chave de embaralhamento (BLOCOX_CHAVE_SENHA): lida com outra chave, a senha é recusada com uma\n"
     "mensagem, sem chegar ao token. Nada é gravado se um argumento estiver errado.\n"
     "Os valores são conferidos antes de gravar: CONFIG/WSAmbiente só H ou P, CONFIG/WSUF só um\n"
     "estado da tabela de endereços, CONFIG/Tipo só CAPICOM ou OPENSSL, URL/... só http:// ou\n"
     "https:// (ou vazio). O certificado que ficará configurado é aberto com a senha (arquivo PFX)\n"
     "ou procurado pelo número de série nos tokens do módulo (sem usar o PIN); se falhar, nada é\n"
     "gravado. --sem-verificar grava o certificado sem conferi-lo (um PDV preparado antes de o\n"
     "token chegar); os outros valores são conferidos mesmo assim.\n"
     "O monitoramento lê as configurações só ao iniciar: reinicie-o depois.\n"
     "Saída: uma linha por chave gravada, com o arquivo; cada recusa, com o motivo, na saída de erro.\n"
     "Status: 0 gravado; 1 erro ao gravar o arquivo; 2 uso incorreto, valor ou certificado recusado\n"
     "(nada gravado).\n"sv},
}};

} // namespace

// Scans the table from the start, which is enough for a dozen entries looked up once in a while.
// The name is needed only during the call, but the view returned points at a literal and stays
// valid for the whole run. No entry has an empty text, so a caller can take an empty result to
// mean that the name is unknown.
std::string_view AjudaDoSubcomando(std::string_view nome) {
    for (const auto& [comando, texto] : Textos) {
        // Compares the whole name, length and bytes, so "certificado" never answers for
        // "certificados" although it is a prefix of it. Case and accents count as well: the table
        // has "estado" and "historico", so "Estado" or "histórico" finds nothing.
        if (comando == nome) {
            // Copies only the pointer and the length, not the characters. The first match ends the
            // search, so a second entry with the same name would never be shown.
            return texto;
        }
    }
    // Reached for a name that is not in the table, the empty name included. The result has length
    // zero and a null data pointer: streaming it writes nothing, but its data() must not go to a
    // function that expects a C string.
    return {};
}

// States the rule that the single texts refine, so the two levels have to agree. The exception in
// brackets matches the text of estado, where 1 and 2 already mean WARNING and CRITICAL and wrong
// usage therefore falls under 3. A new command that gives 0, 1 or 2 another meaning needs a
// mention here too.
std::string_view AjudaGeral() {
    // The length of this view, like that of the table's texts, counts bytes and not letters: in
    // UTF-8 "Versão" has 6 letters and 7 bytes. Code that cuts or aligns these texts by size()
    // would go wrong on accents.
    return "Ajuda de um comando: blocox COMANDO --help. Versão: blocox --version.\n"
           "Status comuns: 0 sucesso; 1 erro do sistema (a mensagem vai para a saída de erro); 2 uso\n"
           "incorreto (estado usa 3).\n"sv;
}

// Neither this file nor its header defines BLOCOX_VERSAO, so the build has to supply it for this
// file to compile. A view does not own its characters: the value must be text that outlives the
// call, as a string literal does.
std::string_view VersaoDoBlocox() {
    return BLOCOX_VERSAO;
}
