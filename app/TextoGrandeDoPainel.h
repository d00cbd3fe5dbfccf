#pragma once

#include <QMetaObject>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

class QPlainTextEdit;

// The text a read-only pane stands for. A text up to LimiteDoPainel bytes goes into the pane
// whole, as it always did. A larger one is kept in an anonymous temporary file that only this
// user can read and that the system removes with the last handle, even when the program is
// killed; the pane then shows its first part and a line that says so. Whoever needs the pane's
// text (to transmit it, validate it, save it) reads it here and gets the whole document, never
// the part shown. Anything else that writes to the pane drops the kept text.
class TextoGrandeDoPainel {
public:
    // UTF-8 bytes above which a text is kept outside the pane: the pane's UTF-16 copy and the
    // layout of a one-line document cost several times its size.
    static constexpr std::size_t LimiteDoPainel = std::size_t{4} * 1024 * 1024;
    // How much of a kept text the pane shows. The layout of a one-line part costs the pane some
    // 40 bytes a character: a quarter of a MiB keeps a shown 100 MB document within about 15 MB
    // of the idle window, where a whole MiB would take 40.
    static constexpr std::size_t TamanhoDaAmostra = std::size_t{256} * 1024;

    explicit TextoGrandeDoPainel(QPlainTextEdit* painel);
    ~TextoGrandeDoPainel();
    TextoGrandeDoPainel(const TextoGrandeDoPainel&) = delete;
    TextoGrandeDoPainel& operator=(const TextoGrandeDoPainel&) = delete;
    TextoGrandeDoPainel(TextoGrandeDoPainel&&) = delete;
    TextoGrandeDoPainel& operator=(TextoGrandeDoPainel&&) = delete;

    // Shows valor in the pane, or keeps it and shows its first part when it is too large.
    void Mostrar(const std::string& valor);
    // The whole text, line breaks as CR LF.
    [[nodiscard]] std::string Texto() const;
    void Limpar();
    // Enough to tell a large text from a small one and to see it change: the kept text's bytes,
    // or the pane's character count when the pane holds the text itself.
    [[nodiscard]] std::size_t Tamanho() const;

private:
    struct FecharArquivo {
        void operator()(std::FILE* arquivo) const noexcept {
            if (arquivo != nullptr) {
                // Nothing is lost if the close fails: the file has no name and nobody reads it again.
                std::fclose(arquivo); // NOLINT(cert-err33-c)
            }
        }
    };
    using Arquivo = std::unique_ptr<std::FILE, FecharArquivo>;

    // An unnamed file in the temporary folder, readable only by this user.
    static Arquivo ArquivoAnonimo();
    void Descartar();

    QPlainTextEdit* painel;
    Arquivo guardado; // the kept text, when the pane shows only its first part
    std::size_t bytesGuardados = 0;
    bool escrevendo = false; // the pane's change is this object's own
    QMetaObject::Connection aoMudar;
};
