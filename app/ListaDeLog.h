#pragma once

#include "LinhaDeLog.h"

#include <QAbstractScrollArea>
#include <QStaticText>
#include <QString>
#include <cstdint>
#include <deque>
#include <unordered_map>

class QStyleOptionViewItem;

// The activity log's list: text lines, newest on top, at most LimiteDeLinhasDoLog lines (one
// fewer after each addition). It draws its rows as a list view draws its items, one line of text
// each, all of the height of one; it keeps only the texts, and adding a line costs the same
// whatever the list holds: the rows are placed by arithmetic, only the visible ones are drawn, and
// the text of a row stays laid out while it stays visible.
// One row can be selected (mouse, arrow keys); the selection stays on its line as new lines come
// on top, and the scroll position stays where it is, as in a list view.
class TListaDeLog : public QAbstractScrollArea {
    Q_OBJECT

public:
    // limite: the window's log uses LimiteDeLinhasDoLog; a smaller one serves measurements.
    explicit TListaDeLog(QWidget* pai = nullptr, int limite = LimiteDeLinhasDoLog);

    // Puts the line on top; when the list then holds its limit of lines, the oldest goes.
    void Acrescentar(const QString& linha);
    void clear();
    [[nodiscard]] int count() const;
    // The text of a row, 0 being the newest.
    [[nodiscard]] QString texto(int linha) const;
    // The selected row, or -1.
    [[nodiscard]] int linhaSelecionada() const;
    void selecionarLinha(int linha);

protected:
    void paintEvent(QPaintEvent* evento) override;
    void resizeEvent(QResizeEvent* evento) override;
    void mousePressEvent(QMouseEvent* evento) override;
    void keyPressEvent(QKeyEvent* evento) override;
    void changeEvent(QEvent* evento) override;

private:
    [[nodiscard]] QStyleOptionViewItem OpcaoDeLinha() const;
    [[nodiscard]] int AlturaDaLinha() const;
    [[nodiscard]] int LarguraDoTexto(const QString& linha) const;
    void AjustarBarras();
    void MostrarLinha(int linha);

    std::size_t limite;
    std::deque<QString> linhas; // newest first
    // Lines ever added since the last clear: the selection is kept as the number of its line, so it
    // stays on that line as new ones come on top.
    std::int64_t acrescentadas = 0;
    std::int64_t selecionada = -1;
    // The laid-out texts of the rows last drawn, by the number of their line: after an addition
    // only the new line is laid out again.
    std::unordered_map<std::int64_t, QStaticText> textosDesenhados;
    mutable int alturaDaLinha = 0;
    int largura = 0; // of the widest line added since the last clear
};
