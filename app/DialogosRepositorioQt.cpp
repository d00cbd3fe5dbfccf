/*
 * Asks the user two things for the certificate store: which certificate to use and the PIN of a
 * token. The picker fills a table with one row per certificate, in the order received, and answers
 * with a position in that same vector. The PIN prompt answers with the typed text. Both run
 * modally and give std::nullopt when the user cancels.
 */
#include "DialogosRepositorioQt.h"

#include "DUZeDFeSSL.h"
#include "DUZeDFeUtil.h"
#include "Relogio.h"
#include "TextoQt.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>
#include <array>

std::optional<std::size_t>
SeletorDeCertificadoQt::Selecionar(const std::string& titulo, const std::string& texto,
                                   const std::vector<CertificadoDoRepositorio>& certificados,
                                   const std::string& serieAtual) {
    // Lives on the stack and owns the widgets created below through their parent, so they go away
    // with it.
    QDialog dialogo;
    dialogo.setObjectName("SeletorDeCertificado");
    dialogo.setWindowTitle(qt(titulo));
    auto* layout = new QVBoxLayout(&dialogo);
    layout->addWidget(new QLabel(qt(texto), &dialogo));
    auto* tabela = new QTableWidget(static_cast<int>(certificados.size()), 6, &dialogo);
    tabela->setObjectName("tabelaCertificados");
    tabela->setHorizontalHeaderLabels({"Titular", "CNPJ", "Validade", "Série", "Emissor", "Token"});
    tabela->setSelectionBehavior(QAbstractItemView::SelectRows);
    tabela->setSelectionMode(QAbstractItemView::SingleSelection);
    tabela->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const DataHora agora = Relogio::agora();
    for (int i = 0; i < static_cast<int>(certificados.size()); ++i) {
        const auto& c = certificados[static_cast<std::size_t>(i)];
        std::string validade = FormatarDataHoraBr("DD/MM/YYYY", c.Fatos.Validade);
        // Only marks the row: an expired certificate can still be chosen. One that expires exactly
        // now is not marked yet.
        if (c.Fatos.Validade < agora) {
            validade += " (vencido)";
        }
        // The order must follow the header labels, and the size must match the table's 6 columns.
        const std::array<std::string, 6> colunas{
            ExtrairNomeDoSubject(c.Fatos.Subject), c.Fatos.Cnpj, validade, c.Fatos.Serie,
            ExtrairNomeDoSubject(c.Fatos.Emissor), c.RotuloToken};
        int coluna = 0;
        for (const std::string& valor : colunas) {
            tabela->setItem(i, coluna++, new QTableWidgetItem(qt(valor)));
        }
        // Without a current serial no row starts selected. If several rows match, the last one
        // stays selected, since the table holds a single selection.
        if (!serieAtual.empty() && MesmaSerie(c.Fatos.Serie, serieAtual)) {
            tabela->selectRow(i);
        }
    }
    tabela->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(tabela);
    auto* botoes = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialogo);
    layout->addWidget(botoes);
    QObject::connect(botoes, &QDialogButtonBox::accepted, &dialogo, &QDialog::accept);
    QObject::connect(botoes, &QDialogButtonBox::rejected, &dialogo, &QDialog::reject);
    QObject::connect(tabela, &QTableWidget::cellDoubleClicked, &dialogo, [&dialogo] { dialogo.accept(); });
    dialogo.resize(760, 320);
    // A row can be current without being selected, so both are checked; with an empty list Ok also
    // ends here.
    if (dialogo.exec() != QDialog::Accepted || tabela->currentRow() < 0 ||
        tabela->selectionModel()->selectedRows().isEmpty()) {
        return std::nullopt;
    }
    // The table is never sorted, so the row number is the index in certificados.
    return static_cast<std::size_t>(tabela->currentRow());
}

std::optional<std::string> PedidoDePinQt::PedirPin(const std::string& rotuloToken,
                                                   TentativasDoPin tentativas) {
    const QString rotulo = qt(TextoDoPedidoDePin(rotuloToken, tentativas));
    bool aceito = false;
    QString pin = QInputDialog::getText(nullptr, QStringLiteral("PIN do Certificado Digital"), rotulo,
                                        QLineEdit::Password, QString(), &aceito);
    if (!aceito) {
        return std::nullopt;
    }
    std::string resultado = texto(pin);
    // Overwritten only after resultado has taken the text; the other order would return zeros.
    pin.fill(QLatin1Char('\0'));
    return resultado;
}
