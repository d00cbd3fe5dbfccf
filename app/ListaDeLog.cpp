#include "ListaDeLog.h"

#include "LinhaDeLog.h"

#include <QListWidget>

void PrepararListaDeLog(QListWidget& lista) {
    // Every line of the log is one line of text, so every row has the height of the first: the
    // list then places its rows by arithmetic after each addition instead of measuring the text
    // of every row again.
    lista.setUniformItemSizes(true);
}

void AcrescentarLinhaDeLog(QListWidget& lista, const QString& linha) {
    lista.insertItem(0, linha);
    if (lista.count() == LimiteDeLinhasDoLog) {
        delete lista.takeItem(LimiteDeLinhasDoLog - 1);
    }
}
