#pragma once

// Start and shut-down of libxml2, xmlsec and its OpenSSL crypto back-end, shared by the whole
// process. Started lazily by every signing, verification and validation; shut down once,
// when the program ends.

// Starts the libraries if they are not running yet; a failure raises EDUZeDFeException with
// the failing step's message and leaves them stopped, so the next call tries again.
void IniciarXmlSec();
// Shuts the libraries down (only when started). Call it once, at program end.
void EncerrarXmlSec();
[[nodiscard]] bool XmlSecIniciado();

// Test seam: makes step number `passo` of the next start fail (3 xmlsec, 4 version check,
// 5 crypto back-end, 6 crypto application, 7 crypto); 0 turns it off.
void SimularFalhaNaPartidaDoXmlSec(int passo);
