#pragma once

#include <string>

// The activity log keeps at most this many lines; after an addition it holds one fewer.
inline constexpr int LimiteDeLinhasDoLog = 10000;

// One line of the activity log: "(" + kind + ") yyyy-mm-dd hh:mm:ss - " + message, with the
// local time of the clock seam (Relogio).
std::string LinhaDeLog(const std::string& tipo, const std::string& mensagem);
