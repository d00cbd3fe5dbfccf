#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>
#include <QStringList>
#include <vector>

// A titled group of exclusive radio buttons laid out in columns, known by the index of the
// selected item (-1 when none), like the radio group of the old window.
class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TRadioGroup(const QString& titulo, const QStringList& itens, int colunas, QWidget* parent = nullptr);

    [[nodiscard]] int ItemIndex() const;
    // Selects the item; -1 clears the selection. Emits no Click.
    void DefinirItemIndex(int indice);
    [[nodiscard]] QRadioButton* Item(int indice) const;
    [[nodiscard]] int Quantidade() const { return static_cast<int>(botoes.size()); }

signals:
    // The user clicked an item (not emitted when the index is set by the program).
    void Click();

private:
    QButtonGroup grupo;
    std::vector<QRadioButton*> botoes;
};
