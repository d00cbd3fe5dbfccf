/*
 * Draws a white bold letter on a rounded blue square at three sizes, so the desktop can pick a
 * near one.
 */
#include "IconeDoAplicativo.h"

#include <QFont>
#include <QPainter>
#include <QPixmap>

QIcon IconeDoAplicativo() {
    QIcon icone;
    for (const int lado : {16, 32, 64}) {
        QPixmap imagem(lado, lado);
        imagem.fill(Qt::transparent);
        QPainter pintor(&imagem);
        pintor.setRenderHint(QPainter::Antialiasing);
        pintor.setBrush(QColor(0x1F, 0x4E, 0x9A));
        pintor.setPen(Qt::NoPen);
        pintor.drawRoundedRect(QRectF(0, 0, lado, lado), lado / 6.0, lado / 6.0);
        QFont fonte;
        fonte.setBold(true);
        // Multiplying first keeps the integer division exact: 16, 32 and 64 give 12, 24 and 48
        // pixels.
        fonte.setPixelSize(lado * 3 / 4);
        pintor.setFont(fonte);
        pintor.setPen(Qt::white);
        pintor.drawText(QRect(0, 0, lado, lado), Qt::AlignCenter, QStringLiteral("X"));
        pintor.end();
        icone.addPixmap(imagem);
    }
    return icone;
}
