#pragma once

#include <libxml/tree.h>

// The delivered document carries no line breaks in its text. They are taken out of the parsed
// tree, before signing, so that what is signed is exactly what leaves: a line feed written as
// "&#10;" is a text character like any other, and a line break inside an attribute value has
// already become the space the parser makes of it. Comments, processing instructions and
// attribute values are left as they are.
void RemoverQuebrasDeLinhaDosTextos(xmlDoc& doc);
