#pragma once

#include "Owners.h"

#include <string>

// Parses a document from memory without ever reaching outside it: no network, no external
// entity, no external DTD. The internal subset still counts, so an ATTLIST there declares ID
// attributes. Internal entities are substituted. Returns null when the text is not
// well-formed or an external resource would be needed.
XmlDoc LerXmlSeguro(const std::string& texto);
