/*
 * Parses the text and keeps only whether a tree came out.
 */
#include "XmlBemFormado.h"

#include "XmlSeguro.h"

bool XmlBemFormado(const std::string& texto) {
    return static_cast<bool>(LerXmlSeguro(texto));
}
