#pragma once

#include <string>

// A random (version 4) GUID in the lower-case form .NET services print.
std::string NovoGuid();
