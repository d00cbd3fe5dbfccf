#pragma once

#include <cstddef>
#include <string>

// How a Bloco X file dropped by the point-of-sale software is read and recognised, the same for
// the monitor, the window's sign command and the command line.

// Room left after a file's text when it is read to be signed: the closing CR LF, the signature
// and what the writer may add, so that the signed text can take the text's place.
inline constexpr std::size_t FolgaParaAssinatura = std::size_t{16} * 1024;

// The file read as lines (ending at CR LF, CR or LF) joined again with CR LF after each line; a
// UTF-8 byte order mark at its start is dropped, as text readers do.
std::string LerLinhasComCrLf(const std::string& caminho);
// The same for bytes already read.
std::string LinhasComCrLf(std::string texto);

// The document element to sign: "ReducaoZ" when the text holds "</reducaoz>" in any letter case,
// else "Estoque" when it holds "</estoque>", else empty (neither kind).
std::string ElementoDocumentoBlocoX(const std::string& texto);
