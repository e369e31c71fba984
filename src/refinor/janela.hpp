#pragma once
// The one window of refinor: the "Iniciar" button and the status label. The work runs on a
// worker thread; its progress lines and its result reach the window through queued signals, so
// the window keeps repainting while the backup and the restore run.
#include "refinor/otimizador.hpp"

#include <QDialog>
#include <QPalette>

class QCloseEvent;
class QLabel;
class QPushButton;
class QThread;

namespace orvalis::refinor {

inline constexpr const char* kTituloAplicacao = "Orvalis - Refinor";
inline constexpr const char* kTituloJanela = " Otimizador do Banco de Dados ";

class JanelaPrincipal : public QDialog {
    Q_OBJECT

public:
    explicit JanelaPrincipal(const Otimizador& otimizador, QWidget* pai = nullptr);
    ~JanelaPrincipal() override;

    QPushButton* btnOtimizar() const { return btnOtimizar_; }
    QLabel* lbaStatus() const { return lbaStatus_; }
    bool Trabalhando() const { return trabalho_ != nullptr; }

signals:
    // Emitted on the worker thread, delivered queued on the window's thread.
    void progresso(const QString& linha);
    void terminou(bool sucesso, const QString& texto);

protected:
    // A run cannot be left halfway: the database would stay shut down.
    void closeEvent(QCloseEvent* evento) override;
    void reject() override;

private:
    void Iniciar();
    void MostrarProgresso(const QString& linha);
    void Terminar(bool sucesso, const QString& texto);

    const Otimizador& otimizador_;
    QPushButton* btnOtimizar_;
    QLabel* lbaStatus_;
    QPalette paletaNormal_;
    QThread* trabalho_ = nullptr;
};

}  // namespace orvalis::refinor
