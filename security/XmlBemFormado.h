#pragma once

#include <string>

// True when the text is one well-formed XML document, read the safe way (LerXmlSeguro: nothing
// outside the text is ever reached). For callers that only need the answer, without libxml2's
// types.
[[nodiscard]] bool XmlBemFormado(const std::string& texto);
