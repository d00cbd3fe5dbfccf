#pragma once

#include <string>

// How a Bloco X file dropped by the point-of-sale software is read and recognised, the same for
// the monitor, the window's sign command and the command line.

// The file read as lines (ending at CR LF, CR or LF) joined again with CR LF after each line; a
// UTF-8 byte order mark at its start is dropped, as text readers do.
std::string LerLinhasComCrLf(const std::string& caminho);
// The same for bytes already read.
std::string LinhasComCrLf(std::string texto);

// The document element to sign: "ReducaoZ" when the text holds "</reducaoz>" in any letter case,
// else "Estoque" when it holds "</estoque>", else empty (neither kind).
std::string ElementoDocumentoBlocoX(const std::string& texto);
