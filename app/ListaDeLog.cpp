/*
 * Keeps log lines in a deque, newest first, and paints just the rows that the exposed area
 * touches. Each line has a fixed number, counted from the last clear, while its row changes with
 * every addition: row = acrescentadas - 1 - number. The selection and the cache of laid-out texts
 * are kept by number, so an addition does not disturb them. Row height and widest width feed the
 * scroll bars, so AjustarBarras must follow a change in lines, size or font.
 */
#include "ListaDeLog.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <algorithm>

// Inside the initializer, limite is the parameter; zero or a negative value becomes 1.
TListaDeLog::TListaDeLog(QWidget* pai, int limite)
    : QAbstractScrollArea(pai), limite(static_cast<std::size_t>(std::max(limite, 1))) {
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    AjustarBarras();
}

void TListaDeLog::Acrescentar(const QString& linha) {
    linhas.push_front(linha);
    ++acrescentadas;
    // With a limit of 5, the fifth line pushes out the oldest and four remain.
    if (linhas.size() == limite) {
        linhas.pop_back();
    }
    // The selected line may be the one just dropped; its number then maps to no row and the
    // selection is cleared.
    if (selecionada >= 0 && linhaSelecionada() < 0) {
        selecionada = -1;
    }
    const int larguraAntes = largura;
    // Only grows here: when a wide line is dropped its width still counts, until clear or a font
    // or style change.
    largura = std::max(largura, LarguraDoTexto(linha));
    AjustarBarras();
    if (largura != larguraAntes && largura > viewport()->width()) {
        viewport()->update(); // the rows got wider than the view
    } else {
        // With the scroll position kept, every shown row moves one row down: what is drawn moves
        // with it and only the row that comes into view on top is drawn.
        viewport()->scroll(0, AlturaDaLinha());
    }
}

void TListaDeLog::clear() {
    linhas.clear();
    // Numbering restarts at 0, so a text left in the cache would be drawn for a new line with the
    // same number.
    textosDesenhados.clear();
    acrescentadas = 0;
    selecionada = -1;
    largura = 0;
    AjustarBarras();
    viewport()->update();
}

int TListaDeLog::count() const {
    return static_cast<int>(linhas.size());
}

QString TListaDeLog::texto(int linha) const {
    // A row outside the list, a negative one included, makes at throw std::out_of_range.
    return linhas.at(static_cast<std::size_t>(linha));
}

int TListaDeLog::linhaSelecionada() const {
    if (selecionada < 0) {
        return -1;
    }
    // With 10 lines added and number 7 selected, the row is 10 - 1 - 7 = 2; after one more
    // addition it is 3. A result past the last row means that the line has been dropped.
    const std::int64_t linha = acrescentadas - 1 - selecionada;
    return linha < count() ? static_cast<int>(linha) : -1;
}

void TListaDeLog::selecionarLinha(int linha) {
    // Stores the line's number instead of its row; a row outside the list clears the selection.
    selecionada = linha >= 0 && linha < count() ? acrescentadas - 1 - linha : -1;
    if (selecionada >= 0) {
        MostrarLinha(linha);
    }
    viewport()->update();
}

QStyleOptionViewItem TListaDeLog::OpcaoDeLinha() const {
    // As a list view and its default delegate set up an item showing one text.
    QStyleOptionViewItem opcao;
    opcao.initFrom(this);
    // initFrom takes the hover state of the whole widget, which would make every row look hovered.
    opcao.state &= ~QStyle::State_MouseOver;
    opcao.font = font();
    opcao.fontMetrics = fontMetrics();
    opcao.widget = this;
    opcao.locale = locale();
    opcao.locale.setNumberOptions(QLocale::OmitGroupSeparator);
    opcao.showDecorationSelected =
        style()->styleHint(QStyle::SH_ItemView_ShowDecorationSelected, nullptr, this) != 0;
    opcao.textElideMode = Qt::ElideRight;
    opcao.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    opcao.decorationAlignment = Qt::AlignCenter;
    opcao.decorationPosition = QStyleOptionViewItem::Left;
    opcao.features = QStyleOptionViewItem::HasDisplay;
    opcao.viewItemPosition = QStyleOptionViewItem::OnlyOne;
    return opcao;
}

int TListaDeLog::AlturaDaLinha() const {
    // Every line of the log is one line of text: all rows have the height of one.
    if (alturaDaLinha == 0) {
        QStyleOptionViewItem opcao = OpcaoDeLinha();
        opcao.text = QStringLiteral("(info)");
        alturaDaLinha =
            std::max(1, style()->sizeFromContents(QStyle::CT_ItemViewItem, &opcao, QSize(), this).height());
    }
    return alturaDaLinha;
}

int TListaDeLog::LarguraDoTexto(const QString& linha) const {
    QStyleOptionViewItem opcao = OpcaoDeLinha();
    opcao.text = QStringLiteral("x");
    // What the style adds around a text is measured once with a short one: if "x" is 7 pixels wide
    // and its item 13, the margins are 6, and a text of 200 pixels needs 206.
    const int margens = style()->sizeFromContents(QStyle::CT_ItemViewItem, &opcao, QSize(), this).width() -
                        fontMetrics().horizontalAdvance(opcao.text);
    return fontMetrics().horizontalAdvance(linha) + margens;
}

void TListaDeLog::AjustarBarras() {
    const int altura = AlturaDaLinha();
    const QSize area = viewport()->size();
    verticalScrollBar()->setSingleStep(altura);
    verticalScrollBar()->setPageStep(std::max(altura, area.height()));
    // The range is what does not fit: 100 rows of 20 pixels in a view of 300 give 0 to 1700. When
    // everything fits it is 0 to 0.
    verticalScrollBar()->setRange(0, std::max(0, count() * altura - area.height()));
    horizontalScrollBar()->setSingleStep(std::max(1, fontMetrics().averageCharWidth() * 2));
    horizontalScrollBar()->setPageStep(std::max(1, area.width()));
    horizontalScrollBar()->setRange(0, std::max(0, largura - area.width()));
}

void TListaDeLog::MostrarLinha(int linha) {
    const int altura = AlturaDaLinha();
    const int topo = linha * altura;
    QScrollBar* barra = verticalScrollBar();
    // Scrolls by the least that brings the row fully into view. With rows of 20 pixels, a view of
    // 300 and the bar at 0, row 20 starts at 400 and the bar goes to 400 + 20 - 300 = 120.
    if (topo < barra->value()) {
        barra->setValue(topo);
    } else if (topo + altura > barra->value() + viewport()->height()) {
        barra->setValue(topo + altura - viewport()->height());
    }
}

void TListaDeLog::paintEvent(QPaintEvent* evento) {
    // Drawn as a list view's default delegate draws an item with one text: the item's panel (and
    // selection) by the style, the text in the selected or normal colour, the focus frame.
    QPainter pintor(viewport());
    const int altura = AlturaDaLinha();
    const int deslocamento = verticalScrollBar()->value();
    const QRect area = evento->rect();
    // Exposed pixels become rows: a top of 45 with the bar at 30 is pixel 75 of the list, which is
    // row 3 when rows are 20 high. In an empty list ultima is -1 and the loop does not run.
    const int primeira = std::max(0, (area.top() + deslocamento) / altura);
    const int ultima = std::min(count() - 1, (area.bottom() + deslocamento) / altura);
    QStyleOptionViewItem opcao = OpcaoDeLinha();
    const QStyle::State estado = opcao.state;
    const int selecao = linhaSelecionada();
    const int x = -horizontalScrollBar()->value();
    // x is zero or negative, so subtracting it stretches a row to the right edge of the view even
    // when scrolled sideways.
    const int larguraDaLinha = std::max(largura, viewport()->width() - x);
    const int margem = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const QPalette::ColorGroup grupo = !isEnabled()                           ? QPalette::Disabled
                                       : (estado & QStyle::State_Active) != 0 ? QPalette::Normal
                                                                              : QPalette::Inactive;
    pintor.setFont(font());
    for (int linha = primeira; linha <= ultima; ++linha) {
        opcao.rect = QRect(x, linha * altura - deslocamento, larguraDaLinha, altura);
        opcao.state = estado;
        if (linha == selecao) {
            opcao.state |= QStyle::State_Selected;
            if (hasFocus()) {
                opcao.state |= QStyle::State_HasFocus;
            }
        }
        style()->drawPrimitive(QStyle::PE_PanelItemViewItem, &opcao, &pintor, this);
        const std::int64_t numero = acrescentadas - 1 - linha;
        // A text is laid out when its line is first drawn and then found again by number, even
        // though its row has moved since.
        auto [guardado, novo] = textosDesenhados.try_emplace(numero);
        QStaticText& texto = guardado->second;
        if (novo) {
            texto.setTextFormat(Qt::PlainText);
            texto.setText(linhas[static_cast<std::size_t>(linha)]);
            texto.prepare(QTransform(), font());
        }
        pintor.setPen(
            opcao.palette.color(grupo, linha == selecao ? QPalette::HighlightedText : QPalette::Text));
        pintor.drawStaticText(
            QPointF(opcao.rect.left() + margem, opcao.rect.top() + (altura - texto.size().height()) / 2.0),
            texto);
        if ((opcao.state & QStyle::State_HasFocus) != 0) {
            QStyleOptionFocusRect foco;
            foco.QStyleOption::operator=(opcao);
            foco.backgroundColor = opcao.palette.color(grupo, QPalette::Highlight);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &foco, &pintor, this);
        }
    }
    // Only the texts of the rows in view stay laid out.
    const int primeiraVisivel = deslocamento / altura;
    const int ultimaVisivel = std::min(count() - 1, (deslocamento + viewport()->height()) / altura);
    // Measured against the whole view, not evento->rect(): after an addition the exposed area may
    // be just the top row, and the other visible texts must survive. With no lines left,
    // maisAntigo exceeds every number and the cache empties.
    const std::int64_t maisNovo = acrescentadas - 1 - primeiraVisivel;
    const std::int64_t maisAntigo = acrescentadas - 1 - ultimaVisivel;
    for (auto i = textosDesenhados.begin(); i != textosDesenhados.end();) {
        i = i->first < maisAntigo || i->first > maisNovo ? textosDesenhados.erase(i) : std::next(i);
    }
}

void TListaDeLog::resizeEvent(QResizeEvent* evento) {
    QAbstractScrollArea::resizeEvent(evento);
    // The ranges depend on the view's size, so they are computed again.
    AjustarBarras();
}

void TListaDeLog::mousePressEvent(QMouseEvent* evento) {
    const int linha =
        (static_cast<int>(evento->position().y()) + verticalScrollBar()->value()) / AlturaDaLinha();
    if (evento->button() == Qt::LeftButton || evento->button() == Qt::RightButton) {
        // A click below the last row clears the selection.
        selecionarLinha(linha < count() ? linha : -1);
    }
    QAbstractScrollArea::mousePressEvent(evento);
}

void TListaDeLog::keyPressEvent(QKeyEvent* evento) {
    const int atual = linhaSelecionada();
    // At least 1, so that the page keys still move in a view lower than one row.
    const int porPagina = std::max(1, viewport()->height() / AlturaDaLinha());
    int nova = 0;
    switch (evento->key()) {
    case Qt::Key_Up:
        // Row 0 is the newest line, so Up goes towards newer ones. Without a selection atual is
        // -1, and both Up and Down start at row 0.
        nova = atual < 0 ? 0 : atual - 1;
        break;
    case Qt::Key_Down:
        nova = atual + 1;
        break;
    case Qt::Key_PageUp:
        nova = atual - porPagina;
        break;
    case Qt::Key_PageDown:
        nova = atual + porPagina;
        break;
    case Qt::Key_Home:
        nova = 0;
        break;
    case Qt::Key_End:
        nova = count() - 1;
        break;
    default:
        QAbstractScrollArea::keyPressEvent(evento);
        return;
    }
    // In an empty list the upper bound would be -1, below the lower one, which std::clamp does not
    // allow.
    if (count() > 0) {
        selecionarLinha(std::clamp(nova, 0, count() - 1));
    }
    evento->accept();
}

void TListaDeLog::changeEvent(QEvent* evento) {
    if (evento->type() == QEvent::FontChange || evento->type() == QEvent::StyleChange) {
        // Height, widths and laid-out texts were measured with the old font or style. The widest
        // width is found again from the lines still held, so this costs time in proportion to the
        // list.
        alturaDaLinha = 0;
        largura = 0;
        textosDesenhados.clear();
        for (const QString& linha : linhas) {
            largura = std::max(largura, LarguraDoTexto(linha));
        }
        AjustarBarras();
    }
    QAbstractScrollArea::changeEvent(evento);
}
