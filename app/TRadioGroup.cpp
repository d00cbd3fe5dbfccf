#include "TRadioGroup.h"

#include <QGridLayout>

TRadioGroup::TRadioGroup(const QString& titulo, const QStringList& itens, int colunas, QWidget* parent)
    : QGroupBox(titulo, parent) {
    // The layout and the buttons belong to this box (their Qt parent), which deletes them.
    // NOLINTBEGIN(clang-analyzer-cplusplus.NewDeleteLeaks)
    auto* grade = new QGridLayout(this);
    const int porColuna = colunas > 0 ? static_cast<int>((itens.size() + colunas - 1) / colunas) : 1;
    for (int i = 0; i < itens.size(); ++i) {
        auto* botao = new QRadioButton(itens[i], this);
        grupo.addButton(botao, i);
        grade->addWidget(botao, i % porColuna, i / porColuna);
        botoes.push_back(botao);
    }
    connect(&grupo, &QButtonGroup::idClicked, this, [this](int) { emit Click(); });
    // NOLINTEND(clang-analyzer-cplusplus.NewDeleteLeaks)
}

int TRadioGroup::ItemIndex() const {
    return grupo.checkedId();
}

void TRadioGroup::DefinirItemIndex(int indice) {
    if (indice >= 0 && indice < Quantidade()) {
        botoes[static_cast<std::size_t>(indice)]->setChecked(true);
        return;
    }
    // An exclusive group keeps its checked button; lift the rule for a moment to clear it.
    grupo.setExclusive(false);
    for (QRadioButton* botao : botoes) {
        botao->setChecked(false);
    }
    grupo.setExclusive(true);
}

QRadioButton* TRadioGroup::Item(int indice) const {
    return indice >= 0 && indice < Quantidade() ? botoes[static_cast<std::size_t>(indice)] : nullptr;
}
