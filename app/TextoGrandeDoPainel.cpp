#include "TextoGrandeDoPainel.h"

#include "DUZeDFeUtil.h"
#include "PlataformaRecursos.h"
#include "TextoQt.h"

#include <QPlainTextEdit>
#include <QTextDocument>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace {
[[noreturn]] void FalhaDoArquivo(const char* oQue, int erro) {
    throw std::runtime_error(std::string("Falha ao ") + oQue +
                             " o documento do painel em arquivo tempor\xC3\xA1rio: " + std::strerror(erro));
}

} // namespace

TextoGrandeDoPainel::TextoGrandeDoPainel(QPlainTextEdit* painel)
    : painel(painel), aoMudar(QObject::connect(painel, &QPlainTextEdit::textChanged, [this] {
          if (!escrevendo) {
              Descartar();
          }
      })) {}

TextoGrandeDoPainel::~TextoGrandeDoPainel() {
    QObject::disconnect(aoMudar);
}

TextoGrandeDoPainel::Arquivo TextoGrandeDoPainel::ArquivoAnonimo() {
    Arquivo arquivo(Plataforma::ArquivoTemporarioAnonimo());
    if (!arquivo) {
        FalhaDoArquivo("criar", errno);
    }
    return arquivo;
}

void TextoGrandeDoPainel::Mostrar(const std::string& valor) {
    if (valor.size() <= LimiteDoPainel) {
        Descartar();
        painel->setPlainText(qt(valor));
        return;
    }
    // The line breaks become CR LF on the way into the file, run by run, as they would on the
    // way out of the pane: no second copy of the document is made.
    Arquivo arquivo = ArquivoAnonimo();
    std::size_t bytes = 0;
    const auto escrever = [&arquivo, &bytes](const char* dados, std::size_t tamanho) {
        if (std::fwrite(dados, 1, tamanho, arquivo.get()) != tamanho) {
            FalhaDoArquivo("gravar", errno);
        }
        bytes += tamanho;
    };
    std::size_t i = 0;
    while (i < valor.size()) {
        const std::size_t quebra = valor.find_first_of("\r\n", i);
        if (quebra == std::string::npos) {
            escrever(valor.data() + i, valor.size() - i);
            break;
        }
        escrever(valor.data() + i, quebra - i);
        escrever("\r\n", 2);
        const bool crlf = valor[quebra] == '\r' && quebra + 1 < valor.size() && valor[quebra + 1] == '\n';
        i = quebra + (crlf ? 2 : 1);
    }
    if (std::fflush(arquivo.get()) != 0) {
        FalhaDoArquivo("gravar", errno);
    }

    // The first part of the same text, cut before a character or a CR LF that does not fit
    // whole. A few bytes more than the part are looked at, to see where the next character starts.
    std::string amostra = NormalizarQuebrasCrLf(valor.substr(0, TamanhoDaAmostra + 4));
    std::size_t corte = std::min(TamanhoDaAmostra, amostra.size());
    while (corte > 0 && corte < amostra.size() &&
           (static_cast<unsigned char>(amostra[corte]) & 0xC0U) == 0x80U) {
        --corte;
    }
    if (corte > 0 && corte < amostra.size() && amostra[corte - 1] == '\r') {
        --corte;
    }
    amostra.resize(corte);
    amostra += "\r\n[... documento com " + std::to_string(bytes) + " bytes; exibidos os primeiros " +
               std::to_string(corte) + "]";

    guardado = std::move(arquivo);
    bytesGuardados = bytes;
    escrevendo = true;
    painel->setPlainText(qt(amostra));
    escrevendo = false;
}

std::string TextoGrandeDoPainel::Texto() const {
    if (!guardado) {
        // The raw text, unlike toPlainText, keeps non-breaking spaces, which a signed document
        // must keep; its blocks end in U+2029.
        QString bruto = painel->document()->toRawText();
        bruto.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        return NormalizarQuebrasCrLf(texto(bruto));
    }
    std::string documento(bytesGuardados, '\0');
    if (std::fseek(guardado.get(), 0, SEEK_SET) != 0) {
        FalhaDoArquivo("ler", errno);
    }
    if (std::fread(documento.data(), 1, documento.size(), guardado.get()) != documento.size()) {
        FalhaDoArquivo("ler", std::ferror(guardado.get()) != 0 ? errno : EIO);
    }
    return documento;
}

void TextoGrandeDoPainel::Limpar() {
    Descartar();
    painel->clear();
}

std::size_t TextoGrandeDoPainel::Tamanho() const {
    return guardado ? bytesGuardados : static_cast<std::size_t>(painel->document()->characterCount());
}

void TextoGrandeDoPainel::Descartar() {
    guardado.reset();
    bytesGuardados = 0;
}
