#pragma once

#include <compare>

// A local calendar date and time of day. The all-zero value stands for "no date"
// (a certificate expiry not read yet, a text that held no valid date).
struct DataHora {
    int ano = 0;
    int mes = 0;
    int dia = 0;
    int hora = 0;
    int minuto = 0;
    int segundo = 0;
    int milissegundo = 0;

    [[nodiscard]] bool vazia() const { return ano == 0 && mes == 0 && dia == 0; }
    // Field order is chronological order, so the defaulted comparison compares instants.
    // clang-tidy 14 takes the 0 in the comparison the compiler writes for a null pointer.
    auto operator<=>(const DataHora&) const = default; // NOLINT(modernize-use-nullptr)
};
