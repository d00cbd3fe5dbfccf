/*
 * Gives the local time from a replaceable function kept in one process-wide slot, or from the
 * system clock while that slot is empty.
 */
#include "Relogio.h"

#include <chrono>
#include <ctime>

namespace {
// Built on first call, so even another file's static initialiser can use it.
std::function<DataHora()>& relogioAtual() {
    static std::function<DataHora()> relogio;
    return relogio;
}

DataHora relogioDoSistema() {
    using namespace std::chrono;
    const auto agora = system_clock::now();
    const std::time_t segundos = system_clock::to_time_t(agora);
    // Keeps only the part below a second: 1700000000123 leaves 123.
    const auto ms = duration_cast<milliseconds>(agora.time_since_epoch()).count() % 1000;
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &segundos);
#else
    localtime_r(&segundos, &local);
#endif
    // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
    return DataHora{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,       local.tm_hour,
                    local.tm_min,         local.tm_sec,     static_cast<int>(ms)};
}
} // namespace

namespace Relogio {
DataHora agora() {
    const auto& relogio = relogioAtual();
    return relogio ? relogio() : relogioDoSistema();
}

void definir(std::function<DataHora()> relogio) {
    relogioAtual() = std::move(relogio);
}
} // namespace Relogio
