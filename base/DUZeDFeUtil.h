#pragma once

#include "DataHora.h"

#include <string>
#include <string_view>

// Text, path, date and XML-fragment helpers shared by every layer. Texts are byte strings
// holding UTF-8; positions are 1-based byte positions; trimming removes codes 0 to 32 at
// both ends; case conversions touch only the ASCII letters.

// Emptiness.
bool TextoVazio(const std::string& texto);
bool TextoPreenchido(const std::string& texto);

// Case and trimming.
std::string Maiusculas(std::string texto);
std::string Minusculas(std::string texto);
// Whether the text holds the given lower-case piece in any letter case (ASCII letters), as
// Minusculas(texto).find(trecho) would say, without a lower-case copy of the text.
bool ContemEmQualquerCaixa(std::string_view texto, std::string_view trechoMinusculo);
std::string Aparar(const std::string& texto);

// Paths and files. The delimiter is the platform's (Plataforma::DelimitadorDePasta).
std::string ComBarraFinal(const std::string& caminho);
std::string PastaDoPrograma();
// Writes the bytes as they are; with acrescentar the file is appended to when it exists;
// with quebraDeLinha a CR LF follows. Failures raise EDUZeDFeException.
void GravarTexto(const std::string& arquivo, const std::string& conteudo, bool acrescentar = false,
                 bool quebraDeLinha = false);

// Text pieces.
std::string SomenteDigitos(const std::string& texto);
std::string RemoverTrecho(const std::string& trecho, const std::string& texto);
std::string SubstituirTodos(const std::string& texto, const std::string& de, const std::string& para);
std::string NumeroComZeros(long long numero, int largura);
// 1-based position of the first occurrence of trecho in texto at or after position inicio; 0 when none.
std::size_t Posicao(const std::string& trecho, const std::string& texto, std::size_t inicio = 1);
std::size_t UltimaPosicao(const std::string& trecho, const std::string& texto);

// Bytes and hexadecimal.
std::string BinarioParaHex(const std::string& bytes);
std::string HexParaBinario(const std::string& texto);

// Dates. Mask letters: DD, MM (minutes right after an hour), YYYY, hh, nn, ss, zzz; any case.
std::string FormatarDataHoraBr(const std::string& mascara, const DataHora& dataHora);
std::string FormatarDataBr(const std::string& mascara, const DataHora& dataHora);
DataHora LerDataHoraCompacta(const std::string& texto);

// The key scrambler of stored and in-memory passwords; its own inverse for texts without
// zero bytes. An empty key with a non-empty text raises EDUZeDFeException.
std::string EmbaralharComChave(const std::string& texto, const std::string& chave);

// XML fragments.
bool DeclaraUtf8(const std::string& xml);
std::string ComDeclaracaoUtf8(const std::string& xml);
std::string ConteudoEntreTags(const std::string& texto, const std::string& elemento);
std::string TraduzirEntidadesXml(const std::string& texto, bool decodificar, bool entradaEhUtf8 = true);
std::string AnsiParaUtf8(const std::string& texto);

// Every lone CR and lone LF becomes CR LF; CR LF pairs stay. A text that needs no change is
// given back as it came, so one handed over is not copied.
std::string NormalizarQuebrasCrLf(std::string texto);

// The scheme of a URL in lower case ("https", "http", "file"); "" when the URL names none
// ("host/path", "host:port/path").
std::string EsquemaDaUrl(const std::string& url);
