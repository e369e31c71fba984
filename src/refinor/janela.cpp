/*
 * Runs one optimisation at a time off the window's thread and shows its latest line, then its
 * result, in a label. The worker touches no widget: it emits signals whose queued slots update the
 * label and button. A non-null trabalho_ marks a run from the click until Terminar, and blocks a
 * second start and closing.
 */
#include "refinor/janela.hpp"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QThread>

namespace orvalis::refinor {

JanelaPrincipal::JanelaPrincipal(const Otimizador& otimizador, QWidget* pai)
    : QDialog(pai, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      otimizador_(otimizador),
      btnOtimizar_(new QPushButton(QStringLiteral("Iniciar"), this)),
      lbaStatus_(new QLabel(this)) {
    setWindowTitle(QString::fromUtf8(kTituloJanela));
    setFixedSize(487, 117);

    btnOtimizar_->setObjectName(QStringLiteral("btnOtimizar"));
    btnOtimizar_->setGeometry(8, 12, 82, 92);
    btnOtimizar_->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    btnOtimizar_->setIconSize(QSize(20, 20));
    // Push buttons in a QDialog are auto-default, so without this Enter could start a run.
    btnOtimizar_->setAutoDefault(false);

    lbaStatus_->setObjectName(QStringLiteral("lbaStatus"));
    lbaStatus_->setGeometry(98, 12, 381, 92);
    QFont negrito = lbaStatus_->font();
    negrito.setBold(true);
    lbaStatus_->setFont(negrito);
    lbaStatus_->setWordWrap(true);
    // Engine messages are shown as they are, never read as markup.
    lbaStatus_->setTextFormat(Qt::PlainText);
    lbaStatus_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lbaStatus_->clear();
    paletaNormal_ = lbaStatus_->palette();

    // On a 1920x1080 area at the origin, (959,539) minus (243,58) puts the top-left corner at
    // (716,481).
    if (QScreen* tela = screen()) move(tela->availableGeometry().center() - rect().center());

    connect(btnOtimizar_, &QPushButton::clicked, this, &JanelaPrincipal::Iniciar);
    connect(this, &JanelaPrincipal::progresso, this, &JanelaPrincipal::MostrarProgresso, Qt::QueuedConnection);
    connect(this, &JanelaPrincipal::terminou, this, &JanelaPrincipal::Terminar, Qt::QueuedConnection);
}

JanelaPrincipal::~JanelaPrincipal() {
    // The worker uses this object and otimizador_, so destruction blocks until it ends.
    if (trabalho_) trabalho_->wait();
}

void JanelaPrincipal::Iniciar() {
    if (trabalho_) return;
    btnOtimizar_->setEnabled(false);
    lbaStatus_->setPalette(paletaNormal_);
    lbaStatus_->clear();
    trabalho_ = QThread::create([this] {
        // Executar returns standard exceptions as a failed result, so terminou follows a failure
        // too.
        ResultadoOtimizacao r = otimizador_.Executar(
            [this](const std::string& linha) { emit progresso(QString::fromStdString(linha).trimmed()); });
        emit terminou(r.sucesso, QString::fromStdString(TextoResultado(r)));
    });
    trabalho_->start();
}

void JanelaPrincipal::MostrarProgresso(const QString& linha) { lbaStatus_->setText(linha); }

void JanelaPrincipal::Terminar(bool sucesso, const QString& texto) {
    // terminou is emitted inside the thread's function, so the thread may still be running here;
    // deleting a running QThread aborts the program.
    trabalho_->wait();
    delete trabalho_;
    trabalho_ = nullptr;
    if (!sucesso) {
        QPalette vermelho = paletaNormal_;
        vermelho.setColor(QPalette::WindowText, Qt::red);
        lbaStatus_->setPalette(vermelho);
    }
    lbaStatus_->setText(texto);
    btnOtimizar_->setEnabled(true);
}

void JanelaPrincipal::closeEvent(QCloseEvent* evento) {
    if (trabalho_) {
        evento->ignore();
        return;
    }
    QDialog::closeEvent(evento);
}

// Esc reaches reject without passing through closeEvent, hence the second guard.
void JanelaPrincipal::reject() {
    if (!trabalho_) QDialog::reject();
}

}  // namespace orvalis::refinor
