/*
 * Works on byte strings without keeping any state between calls: it trims, searches, pads,
 * converts and writes text for the code that handles files, dates, XML fragments and passwords. A
 * few primitives carry the rest: trimming comes before path, hexadecimal and date parsing, one
 * replace loop serves both removal and entity translation, and the 1-based search that answers 0
 * for "not found" drives the tag extraction. A stored password is scrambled and then turned into
 * hexadecimal, and reading it back runs the two inverse steps in the opposite order. Malformed
 * input mostly yields an empty or default value; exceptions are raised for failed writes and for a
 * missing scrambling key.
 */
#include "DUZeDFeUtil.h"

#include "DUZeDFeException.h"
#include "Plataforma.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>
#include <utility>

namespace {
// The cast matters where char is signed: the bytes of a UTF-8 accented letter would be negative
// there, count as blanks and be trimmed away.
bool ehBranco(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

// Answers -1 for a character that is no hexadecimal digit, so the caller can tell it from the
// digit 0.
int valorHex(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

std::string comZeros(int valor, int largura) {
    return NumeroComZeros(valor, largura);
}

// Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
bool anoBissexto(int ano) {
    return (ano % 4 == 0 && ano % 100 != 0) || ano % 400 == 0;
}

// The month must be 1 to 12; at() throws std::out_of_range for anything else, so callers check the
// month first.
int diasNoMes(int ano, int mes) {
    static constexpr std::array<int, 12> dias{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return mes == 2 && anoBissexto(ano) ? 29 : dias.at(static_cast<std::size_t>(mes - 1));
}

// Digits of a fixed-width field; anything that is not a number counts as 0.
int campoNumerico(const std::string& texto, std::size_t inicio, std::size_t tamanho) {
    // A field that starts past the end reads as 0, which is how a date given without a time gets
    // 00:00:00.
    if (inicio >= texto.size()) {
        return 0;
    }
    const std::string campo = texto.substr(inicio, tamanho);
    if (campo.empty()) {
        return 0;
    }
    int valor = 0;
    // One bad character zeroes the whole field: "1a" gives 0, not 1. A field cut short by the end
    // of the text is read from the digits that are there.
    for (const char c : campo) {
        if (c < '0' || c > '9') {
            return 0;
        }
        valor = valor * 10 + (c - '0');
    }
    return valor;
}

struct Entidade {
    const char* entidade;
    const char* caractere;
};

// Decoding order matters: "&amp;" first, so a doubly escaped sequence is decoded twice.
constexpr std::array<Entidade, 32> TabelaDeEntidades{{
    {"&amp;", "&"},
    {"&lt;", "<"},
    {"&gt;", ">"},
    {"&quot;", "\""},
    {"&#39;", "'"},
    {"&aacute;", "\xC3\xA1"},
    {"&Aacute;", "\xC3\x81"},
    {"&acirc;", "\xC3\xA2"},
    {"&Acirc;", "\xC3\x82"},
    {"&atilde;", "\xC3\xA3"},
    {"&Atilde;", "\xC3\x83"},
    {"&agrave;", "\xC3\xA0"},
    {"&Agrave;", "\xC3\x80"},
    {"&eacute;", "\xC3\xA9"},
    {"&Eacute;", "\xC3\x89"},
    {"&ecirc;", "\xC3\xAA"},
    {"&Ecirc;", "\xC3\x8A"},
    {"&iacute;", "\xC3\xAD"},
    {"&Iacute;", "\xC3\x8D"},
    {"&oacute;", "\xC3\xB3"},
    {"&Oacute;", "\xC3\x93"},
    {"&otilde;", "\xC3\xB5"},
    {"&Otilde;", "\xC3\x95"},
    {"&ocirc;", "\xC3\xB4"},
    {"&Ocirc;", "\xC3\x94"},
    {"&uacute;", "\xC3\xBA"},
    {"&Uacute;", "\xC3\x9A"},
    {"&uuml;", "\xC3\xBC"},
    {"&Uuml;", "\xC3\x9C"},
    {"&ccedil;", "\xC3\xA7"},
    {"&Ccedil;", "\xC3\x87"},
    {"&apos;", "'"},
}};

// Windows-1252 code points of the bytes 0x80 to 0x9F; 0 marks the five unassigned ones.
constexpr std::array<char32_t, 32> Cp1252Controles{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Writes one to three bytes, enough for code points up to 0xFFFF; callers pass a single byte's
// value or an entry of the Windows-1252 table, which stay below that. For example 0x20AC becomes
// E2 82 AC.
void acrescentarUtf8(std::string& saida, char32_t ponto) {
    if (ponto < 0x80) {
        saida += static_cast<char>(ponto);
    } else if (ponto < 0x800) {
        saida += static_cast<char>(0xC0 | (ponto >> 6));
        saida += static_cast<char>(0x80 | (ponto & 0x3F));
    } else {
        saida += static_cast<char>(0xE0 | (ponto >> 12));
        saida += static_cast<char>(0x80 | ((ponto >> 6) & 0x3F));
        saida += static_cast<char>(0x80 | (ponto & 0x3F));
    }
}
} // namespace

bool TextoVazio(const std::string& texto) {
    return texto.empty();
}
bool TextoPreenchido(const std::string& texto) {
    return !texto.empty();
}

// Only the bytes of a to z change, whatever the locale, so the result has the same length as the
// input. ConteudoEntreTags relies on that to use positions found in the upper-case copy on the
// original text.
std::string Maiusculas(std::string texto) {
    for (char& c : texto) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return texto;
}

std::string Minusculas(std::string texto) {
    for (char& c : texto) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return texto;
}

bool ContemEmQualquerCaixa(std::string_view texto, std::string_view trechoMinusculo) {
    // Only the character of the searched text is lowered, so a piece holding an upper-case letter
    // never matches.
    const auto igual = [](char c, char minusculo) {
        return (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == minusculo;
    };
    if (trechoMinusculo.empty()) {
        return true;
    }
    const char primeiro = trechoMinusculo.front();
    // A letter may open a match in either case, so a plain search for one byte would miss half of
    // the candidates.
    if (primeiro >= 'a' && primeiro <= 'z') {
        return std::search(texto.begin(), texto.end(), trechoMinusculo.begin(), trechoMinusculo.end(),
                           igual) != texto.end();
    }
    // A first character without case (the "<" of a tag) is found by the library's fast search.
    for (std::size_t p = texto.find(primeiro); p != std::string_view::npos; p = texto.find(primeiro, p + 1)) {
        const std::string_view resto = texto.substr(p);
        // The size check has to come first, since std::equal reads as many characters from the
        // rest as the piece has.
        if (resto.size() >= trechoMinusculo.size() &&
            std::equal(resto.begin(), resto.begin() + static_cast<std::ptrdiff_t>(trechoMinusculo.size()),
                       trechoMinusculo.begin(), igual)) {
            return true;
        }
    }
    return false;
}

std::string Aparar(const std::string& texto) {
    std::size_t inicio = 0;
    std::size_t fim = texto.size();
    while (inicio < fim && ehBranco(texto[inicio])) {
        ++inicio;
    }
    // Stops at inicio, so a text made only of blanks ends with both indexes equal and gives "".
    while (fim > inicio && ehBranco(texto[fim - 1])) {
        --fim;
    }
    return texto.substr(inicio, fim - inicio);
}

std::string ComBarraFinal(const std::string& caminho) {
    std::string resultado = Aparar(caminho);
    // An empty path stays empty; adding the delimiter to it would turn "no folder" into the root
    // folder.
    if (!resultado.empty() && resultado.back() != Plataforma::DelimitadorDePasta) {
        resultado += Plataforma::DelimitadorDePasta;
    }
    return resultado;
}

std::string PastaDoPrograma() {
    return ComBarraFinal(std::filesystem::path(Plataforma::CaminhoDoExecutavel()).parent_path().string());
}

void GravarTexto(const std::string& arquivo, const std::string& conteudo, bool acrescentar,
                 bool quebraDeLinha) {
    // Cleared first so that the message below cannot quote the reason of some earlier, unrelated
    // failure.
    errno = 0;
    // Binary mode keeps the bytes as given; text mode on Windows would turn each LF into CR LF.
    std::ofstream saida(arquivo, std::ios::binary | (acrescentar ? std::ios::app : std::ios::trunc));
    if (!saida) {
        // The system's reason ("Permission denied", ...) when it gave one.
        const int codigo = errno;
        throw EDUZeDFeException(
            "Não foi possível criar o arquivo \"" + arquivo + "\"" +
            (codigo != 0 ? ". " + std::system_category().message(codigo) : std::string()));
    }
    saida.write(conteudo.data(), static_cast<std::streamsize>(conteudo.size()));
    if (quebraDeLinha) {
        saida.write("\r\n", 2);
    }
    // Closing flushes what is still buffered, so a full disk may show up only here. The state is
    // therefore tested after the close; the destructor would drop the error silently.
    saida.close();
    if (!saida) {
        throw EDUZeDFeException("Não foi possível gravar o arquivo \"" + arquivo + "\"");
    }
}

std::string SomenteDigitos(const std::string& texto) {
    std::string digitos;
    for (const char c : texto) {
        if (c >= '0' && c <= '9') {
            digitos += c;
        }
    }
    return digitos;
}

std::string SubstituirTodos(const std::string& texto, const std::string& de, const std::string& para) {
    // An empty piece is found at every position with length zero, so the loop below would never
    // advance.
    if (de.empty()) {
        return texto;
    }
    std::string resultado;
    std::size_t inicio = 0;
    // The search runs over the original text from just after the last match, so inserted text is
    // not searched again. That lets "&" become "&amp;" without looping.
    for (std::size_t achado = texto.find(de); achado != std::string::npos; achado = texto.find(de, inicio)) {
        resultado.append(texto, inicio, achado - inicio);
        resultado += para;
        inicio = achado + de.size();
    }
    resultado.append(texto, inicio);
    return resultado;
}

std::string RemoverTrecho(const std::string& trecho, const std::string& texto) {
    return SubstituirTodos(texto, trecho, "");
}

// Pads on the left and keeps the last largura characters: 7 with width 2 goes through "007" to
// "07". A number too long loses its leading digits, so 2024 with width 2 gives "24".
std::string NumeroComZeros(long long numero, int largura) {
    if (largura <= 0) {
        return "";
    }
    const std::string texto = std::string(static_cast<std::size_t>(largura), '0') + std::to_string(numero);
    return texto.substr(texto.size() - static_cast<std::size_t>(largura));
}

std::size_t Posicao(const std::string& trecho, const std::string& texto, std::size_t inicio) {
    // Position 0 is not a valid start and is refused before the subtraction below, which would
    // wrap around.
    if (trecho.empty() || inicio == 0 || inicio > texto.size()) {
        return 0;
    }
    const std::size_t achado = texto.find(trecho, inicio - 1);
    return achado == std::string::npos ? 0 : achado + 1;
}

std::size_t UltimaPosicao(const std::string& trecho, const std::string& texto) {
    if (trecho.empty()) {
        return 0;
    }
    const std::size_t achado = texto.rfind(trecho);
    return achado == std::string::npos ? 0 : achado + 1;
}

std::string BinarioParaHex(const std::string& bytes) {
    static constexpr std::string_view Digitos = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        // Without the cast a byte from 0x80 up could be negative, and the shift would give an
        // index outside the digit table.
        const auto b = static_cast<unsigned char>(c);
        hex += Digitos[b >> 4];
        hex += Digitos[b & 0x0F];
    }
    return hex;
}

std::string HexParaBinario(const std::string& texto) {
    const std::string hex = Aparar(texto);
    std::string bytes;
    bytes.reserve(hex.size() / 2);
    // Takes two digits at a time and stops when no full pair is left: "4A6" gives the single byte
    // 0x4A.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        const int alto = valorHex(hex[i]);
        const int baixo = valorHex(hex[i + 1]);
        // A bad pair still yields one byte, so the bytes after it keep their positions, and with
        // them the key byte each is unscrambled with.
        bytes += (alto < 0 || baixo < 0) ? ' ' : static_cast<char>((alto << 4) | baixo);
    }
    return bytes;
}

std::string FormatarDataHoraBr(const std::string& mascara, const DataHora& dataHora) {
    const std::string m = mascara.empty() ? std::string("DD/MM/YYYY hh:nn:ss") : mascara;
    // Tokens are matched on the lower-case copy while literal characters are taken from m at the
    // same index, which keeps the mask's own letter case.
    const std::string mm = Minusculas(m);
    std::string saida;
    bool depoisDeHora = false;
    std::size_t i = 0;
    while (i < mm.size()) {
        const auto comeca = [&](const char* token) {
            // Near the end of the mask compare sees fewer characters than the token has and
            // reports a difference, so no length check is needed.
            return mm.compare(i, std::char_traits<char>::length(token), token) == 0;
        };
        if (comeca("yyyy")) {
            saida += comZeros(dataHora.ano, 4);
            i += 4;
            depoisDeHora = false;
        } else if (comeca("dd")) {
            saida += comZeros(dataHora.dia, 2);
            i += 2;
            depoisDeHora = false;
        } else if (comeca("mm")) {
            // In "DD/MM/YYYY hh:mm" the first "mm" gives the month and the second, coming after
            // "hh", the minutes.
            saida += comZeros(depoisDeHora ? dataHora.minuto : dataHora.mes, 2);
            i += 2;
            depoisDeHora = false;
        } else if (comeca("hh")) {
            saida += comZeros(dataHora.hora, 2);
            i += 2;
            depoisDeHora = true;
        } else if (comeca("nn")) {
            saida += comZeros(dataHora.minuto, 2);
            i += 2;
            depoisDeHora = false;
        } else if (comeca("ss")) {
            saida += comZeros(dataHora.segundo, 2);
            i += 2;
            depoisDeHora = false;
        } else if (comeca("zzz")) {
            saida += comZeros(dataHora.milissegundo, 3);
            i += 3;
            depoisDeHora = false;
        } else {
            // Separators keep the hour context, so "hh:mm" reads minutes.
            saida += m[i];
            ++i;
        }
    }
    return saida;
}

std::string FormatarDataBr(const std::string& mascara, const DataHora& dataHora) {
    // The time is zeroed, so an hour token in the mask prints 00. The default mask must be picked
    // here, because the one in FormatarDataHoraBr includes the time.
    DataHora soData{dataHora.ano, dataHora.mes, dataHora.dia, 0, 0, 0, 0};
    return FormatarDataHoraBr(mascara.empty() ? std::string("DD/MM/YYYY") : mascara, soData);
}

// Reads the fixed layout of year (4 digits), month, day, hour, minute and second (2 each).
// "20240229" is accepted with time zero; "20230229" is no real day and gives a default DataHora
// instead of an exception.
DataHora LerDataHoraCompacta(const std::string& texto) {
    const std::string t = Aparar(texto);
    // A field is read as an integer conversion reads it: a sign may lead ("-1" is minus one, which
    // no field takes, not 0); anything else that is not a number counts as 0.
    const auto campo = [&t](std::size_t inicio, std::size_t tamanho) {
        // The sign takes one place of the field's width, so an hour field "-1" becomes minus one
        // and fails the range check.
        if (inicio < t.size() && (t[inicio] == '-' || t[inicio] == '+') && tamanho > 1) {
            const int valor = campoNumerico(t.substr(inicio + 1, tamanho - 1), 0, tamanho - 1);
            return t[inicio] == '-' ? -valor : valor;
        }
        return campoNumerico(t, inicio, tamanho);
    };
    DataHora dh{campo(0, 4), campo(4, 2), campo(6, 2), campo(8, 2), campo(10, 2), campo(12, 2), 0};
    // The month range is tested before diasNoMes is called; in the other order a month of 13 would
    // throw instead of being refused.
    const bool valida = dh.ano >= 1 && dh.mes >= 1 && dh.mes <= 12 && dh.dia >= 1 &&
                        dh.dia <= diasNoMes(dh.ano, dh.mes) && dh.hora >= 0 && dh.hora < 24 &&
                        dh.minuto >= 0 && dh.minuto < 60 && dh.segundo >= 0 && dh.segundo < 60;
    return valida ? dh : DataHora{};
}

std::string EmbaralharComChave(const std::string& texto, const std::string& chave) {
    // Tested before the key, so an empty password passes through even without a key.
    if (texto.empty()) {
        return texto;
    }
    if (chave.empty()) {
        throw EDUZeDFeException("Chave de embaralhamento de senha não informada");
    }
    std::string resultado = texto;
    for (std::size_t i = 0; i < resultado.size(); ++i) {
        const char k = chave[i % chave.size()];
        // A byte equal to its key byte is left alone, since the XOR would give a zero byte.
        // Otherwise the XOR undoes itself: 0x41 with key byte 0x6B gives 0x2A, and 0x2A with 0x6B
        // gives 0x41 again. A zero byte in the input comes out as the key byte and cannot be told
        // apart on the way back.
        if (resultado[i] != k) {
            resultado[i] = static_cast<char>(resultado[i] ^ k);
        }
    }
    return resultado;
}

bool DeclaraUtf8(const std::string& xml) {
    // Only the first 50 bytes count, so the same words deeper in the document are not taken for
    // its declaration.
    return Minusculas(xml.substr(0, 50)).find("encoding=\"utf-8\"") != std::string::npos;
}

std::string ComDeclaracaoUtf8(const std::string& xml) {
    return DeclaraUtf8(xml) ? xml : R"(<?xml version="1.0" encoding="UTF-8"?>)" + xml;
}

// Compares upper-case copies but cuts from the original text. For "<a>xy</a>" and "a", s moves
// from 1 to 4, the first byte of the content, and f is 7, the slash of the closing tag.
std::string ConteudoEntreTags(const std::string& texto, const std::string& elemento) {
    const std::string u = Maiusculas(texto);
    const std::string m = Maiusculas(elemento);
    std::size_t s = Posicao("<" + m, u);
    std::size_t f = 0;
    if (s > 0) {
        s += Posicao(">", u.substr(s - 1));
        f = Posicao("/" + m, u);
    }
    // Reached when the plain name has no opening or no closing tag; the same search is then made
    // with the NS2 prefix.
    if (f == 0) {
        s = Posicao("NS2:" + m, u);
        if (s > 0) {
            s += Posicao(">", u.substr(s - 1));
            f = Posicao("/NS2:" + m, u);
        }
    }
    const long long inicio = s < 1 ? 1 : static_cast<long long>(s);
    // The extra 1 is the "<" before the slash: 7 - 4 - 1 leaves the 2 bytes of "xy". Signed
    // arithmetic lets a missing or misplaced closing tag give a negative count, which ends as "".
    const long long quantos = static_cast<long long>(f) - static_cast<long long>(s) - 1;
    if (quantos <= 0 || inicio > static_cast<long long>(texto.size())) {
        return "";
    }
    return texto.substr(static_cast<std::size_t>(inicio - 1), static_cast<std::size_t>(quantos));
}

std::string TraduzirEntidadesXml(const std::string& texto, bool decodificar, bool entradaEhUtf8) {
    if (!decodificar) {
        // The ampersand goes first; replaced later, it would also hit the entities just written
        // and turn "&lt;" into "&amp;lt;".
        std::string r = SubstituirTodos(texto, "&", "&amp;");
        r = SubstituirTodos(r, "<", "&lt;");
        r = SubstituirTodos(r, ">", "&gt;");
        r = SubstituirTodos(r, "\"", "&quot;");
        return SubstituirTodos(r, "'", "&#39;");
    }
    // Converted before decoding because the table supplies UTF-8 bytes, which a later conversion
    // would encode a second time.
    std::string r = entradaEhUtf8 ? texto : AnsiParaUtf8(texto);
    for (const auto& [entidade, caractere] : TabelaDeEntidades) {
        r = SubstituirTodos(r, entidade, caractere);
    }
    return r;
}

std::string AnsiParaUtf8(const std::string& texto) {
    std::string saida;
    saida.reserve(texto.size());
    for (const char c : texto) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            saida += c;
        } else if (b < 0xA0) {
            const char32_t ponto = Cp1252Controles.at(b - 0x80);
            // An unassigned byte keeps its own value as the code point, so 0x81 becomes U+0081 and
            // nothing is dropped.
            acrescentarUtf8(saida, ponto == 0 ? char32_t{b} : ponto);
        } else {
            // From 0xA0 up a Windows-1252 byte equals its Unicode code point: 0xE1 becomes C3 A1.
            acrescentarUtf8(saida, b);
        }
    }
    return saida;
}

namespace {

// Every CR is followed by an LF and every LF follows a CR; each kind is found by the library's
// fast search.
bool SoQuebrasCrLf(const std::string& texto) {
    for (std::size_t i = texto.find('\r'); i != std::string::npos; i = texto.find('\r', i + 1)) {
        // A CR as the very last byte has no partner; testing for the end first keeps the next
        // index inside the text.
        if (i + 1 == texto.size() || texto[i + 1] != '\n') {
            return false;
        }
    }
    // The second pass is needed for a text such as "a\nb", which holds no CR and passes the first
    // one.
    for (std::size_t i = texto.find('\n'); i != std::string::npos; i = texto.find('\n', i + 1)) {
        if (i == 0 || texto[i - 1] != '\r') {
            return false;
        }
    }
    return true;
}

} // namespace

std::string NormalizarQuebrasCrLf(std::string texto) {
    // Most texts break their lines with CR LF already, or not at all: for a large one the copy
    // is worth avoiding.
    if (SoQuebrasCrLf(texto)) {
        return texto;
    }
    std::string saida;
    // Leaves room for one added byte per 16 bytes of text; with more lone breaks than that the
    // string simply grows.
    saida.reserve(texto.size() + texto.size() / 16);
    // The runs between line breaks are copied whole.
    std::size_t i = 0;
    while (i < texto.size()) {
        const std::size_t quebra = texto.find_first_of("\r\n", i);
        if (quebra == std::string::npos) {
            saida.append(texto, i);
            break;
        }
        saida.append(texto, i, quebra - i);
        saida += "\r\n";
        // A CR LF pair is consumed as one break; taken byte by byte it would come out as two. In
        // "\r\r\n" the first CR counts alone and the pair after it as one, giving two breaks.
        const bool crlf = texto[quebra] == '\r' && quebra + 1 < texto.size() && texto[quebra + 1] == '\n';
        i = quebra + (crlf ? 2 : 1);
    }
    return saida;
}

std::string EsquemaDaUrl(const std::string& url) {
    const size_t fim = url.find(':');
    // A scheme is a letter and then letters, digits, "+", "-" or "."; it is followed by "/" (a
    // host and its port are followed by digits).
    if (fim == std::string::npos || fim == 0 || fim + 1 >= url.size() || url[fim + 1] != '/' ||
        std::isalpha(static_cast<unsigned char>(url[0])) == 0) {
        return "";
    }
    std::string esquema;
    for (size_t i = 0; i < fim; ++i) {
        // The character functions of the C library are undefined for negative values, so the byte
        // is made unsigned first.
        const auto c = static_cast<unsigned char>(url[i]);
        // A slash before the colon fails here, so a colon inside the path of a URL without a
        // scheme is not taken for the end of one.
        if (std::isalnum(c) == 0 && c != '+' && c != '-' && c != '.') {
            return "";
        }
        esquema += static_cast<char>(std::tolower(c));
    }
    return esquema;
}
