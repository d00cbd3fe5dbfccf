// The activity log's list draws each addition by moving what it shows one row down and drawing the
// new top row only: what is on screen must be what a full drawing of the list gives, whatever the
// scroll position and selection.
#include "ListaDeLog.h"

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>
#include <string>

namespace {

QImage NaTela(const TListaDeLog& lista) {
    QApplication::processEvents();
    QApplication::processEvents();
    const QWidget* area = lista.viewport();
    const QPoint origem = area->mapTo(lista.window(), QPoint(0, 0));
    return lista.screen()
        ->grabWindow(lista.window()->winId(), origem.x(), origem.y(), area->width(), area->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

QImage DesenhadaDeNovo(TListaDeLog& lista) {
    return lista.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QString Linha(int i) {
    return QString::fromStdString("(info) 2016-05-02 14:03:05 - linha " + std::to_string(i) +
                                  (i % 3 == 0 ? " com um texto mais longo que as outras" : ""));
}

} // namespace

TEST(ListaDeLog, WhatIsShownAfterEachAdditionIsWhatAFullDrawingGives) {
    struct Caso {
        const char* nome;
        int limite;
        int antes;   // lines before the checked additions
        int rolagem; // scroll position, in rows
        int selecao; // selected row, or -1
    } casos[] = {
        {"few lines, on top", 10000, 3, 0, -1},
        {"full view, on top, selection", 10000, 40, 0, 2},
        {"scrolled, selection in view", 10000, 60, 5, 8},
        {"at the limit, scrolled to the end", 50, 49, 1000, 45},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        TListaDeLog lista(nullptr, c.limite);
        lista.resize(400, 200);
        lista.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&lista));
        for (int i = 1; i <= c.antes; ++i) {
            lista.Acrescentar(Linha(i));
        }
        lista.selecionarLinha(c.selecao);
        lista.verticalScrollBar()->setValue(c.rolagem * lista.verticalScrollBar()->singleStep());
        QApplication::processEvents();
        const int rolagem = lista.verticalScrollBar()->value();
        const QString selecionada = c.selecao >= 0 ? lista.texto(lista.linhaSelecionada()) : QString();
        for (int i = c.antes + 1; i <= c.antes + 4; ++i) {
            lista.Acrescentar(Linha(i));
            const QImage tela = NaTela(lista);
            ASSERT_FALSE(tela.isNull());
            EXPECT_TRUE(tela == DesenhadaDeNovo(lista)) << "after line " << i;
            EXPECT_EQ(lista.verticalScrollBar()->value(), rolagem);
            if (c.selecao >= 0 && lista.linhaSelecionada() >= 0) {
                EXPECT_EQ(lista.texto(lista.linhaSelecionada()), selecionada);
            }
        }
        EXPECT_EQ(lista.count(), std::min(c.antes + 4, c.limite - 1));
        EXPECT_EQ(lista.texto(0), Linha(c.antes + 4));
    }
}
