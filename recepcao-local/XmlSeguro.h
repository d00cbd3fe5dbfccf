#pragma once

#include "Donos.h"

#include <string>
#include <vector>

// Parses XML that arrived from the network: no network access, no external DTD, no entity
// substitution, and any DOCTYPE at all is refused. Empty owner and the reason on failure.
XmlDoc LerXmlSeguro(const std::string& texto, std::string& motivo);

// The text content of an element (all its text and CDATA children).
std::string TextoDoElemento(const xmlNode* no);

// Whether the node is an element with that local name in that namespace.
bool EhElemento(const xmlNode* no, const char* nome, const char* espaco);

// The element children of a node, refusing text other than white space between them.
bool FilhosElemento(const xmlNode* no, std::vector<const xmlNode*>& filhos);
