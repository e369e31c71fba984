// The refinor window under Qt's offscreen platform: its layout, a run clicked with QTest that
// shows the progress and the success text, and a failure in red followed by a normal run.
// Each finished state is grabbed to a PNG beside the test binary.
#include "refinor/janela.hpp"
#include "refinor/banco_com_espaco_morto.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace orvalis {
namespace {

namespace fs = std::filesystem;
using teste::RaizTemporaria;

// Five minutes, as an upper bound only: qWaitFor returns as soon as its condition holds.
constexpr int kEsperaMaximaMs = 300'000;

// What the window showed while a run was under way, seen at each progress line.
struct Andamento {
    int linhas = 0;
    // The two flags that start true are and-ed at each progress line, so one bad line leaves them
    // false for good. A run without progress lines leaves them true, so they mean something only
    // together with a check on linhas.
    bool botaoSempreDesativado = true;
    bool corNormalDuranteOTrabalho = true;
    bool fechouDuranteOTrabalho = false;
    QString primeiraLinha;
};

// Each test gets a fresh database copy and a new window. The window is built on *otimizador, so
// TearDown destroys it while the optimizer still exists.
class Janela : public ::testing::Test {
protected:
    RaizTemporaria& raiz = RaizTemporaria::Compartilhada();
    std::unique_ptr<refinor::Otimizador> otimizador;
    std::unique_ptr<refinor::JanelaPrincipal> janela;
    QColor corNormal;

    void SetUp() override {
        teste::PrepararBancoDeTeste(raiz);
        otimizador = std::make_unique<refinor::Otimizador>(raiz.Inst());
        janela = std::make_unique<refinor::JanelaPrincipal>(*otimizador);
        janela->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(janela.get()));
        // Read before any run, so later colour checks compare with the palette in use instead of a
        // fixed colour.
        corNormal = janela->lbaStatus()->palette().color(QPalette::WindowText);
    }
    void TearDown() override { janela.reset(); }

    // Clicks "Iniciar" and waits for the run to end, watching every progress line.
    Andamento Rodar() {
        Andamento a;
        // With the window as context object, the lambda runs in the window's thread even if the
        // signal is emitted from another one, so it may touch widgets.
        auto conexao = QObject::connect(janela.get(), &refinor::JanelaPrincipal::progresso, janela.get(), [&](const QString& linha) {
            if (a.linhas++ == 0) {
                a.primeiraLinha = linha;
                // An accepted close would hide the window, so isVisible() right afterwards tells
                // whether the request was refused. It is tried once, on the first line.
                janela->close();
                a.fechouDuranteOTrabalho = !janela->isVisible();
                Grab("refinor-janela-andamento.png");
            }
            a.botaoSempreDesativado &= !janela->btnOtimizar()->isEnabled();
            a.corNormalDuranteOTrabalho &= janela->lbaStatus()->palette().color(QPalette::WindowText) == corNormal;
        });
        QTest::mouseClick(janela->btnOtimizar(), Qt::LeftButton);
        // mouseClick delivers its events before returning, so the button must already be disabled
        // here, before the event loop turns again.
        EXPECT_FALSE(janela->btnOtimizar()->isEnabled());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !janela->Trabalhando(); }, kEsperaMaximaMs));
        // Delivers what was still queued when Trabalhando() turned false, so the final label and
        // button state can be read.
        QApplication::processEvents();
        // The lambda writes to the local `a` by reference, so it must not outlive this call.
        QObject::disconnect(conexao);
        return a;
    }

    void Grab(const char* nome) {
        fs::path arquivo = fs::path(ORVALIS_BUILD) / nome;
        EXPECT_TRUE(janela->grab().save(QString::fromStdString(arquivo.string()), "PNG")) << arquivo;
    }
};

TEST_F(Janela, HasItsFixedLayout) {
    EXPECT_EQ(janela->windowTitle(), QString::fromUtf8(" Otimizador do Banco de Dados "));
    EXPECT_EQ(janela->size(), QSize(487, 117));
    EXPECT_EQ(janela->minimumSize(), janela->maximumSize());
    QLabel* rotulo = janela->lbaStatus();
    QPushButton* botao = janela->btnOtimizar();
    EXPECT_EQ(rotulo->size(), QSize(381, 92));
    EXPECT_TRUE(rotulo->font().bold());
    EXPECT_TRUE(rotulo->wordWrap());
    EXPECT_TRUE(rotulo->text().isEmpty());
    EXPECT_EQ(botao->text(), QStringLiteral("Iniciar"));
    EXPECT_FALSE(botao->icon().isNull());
    EXPECT_TRUE(botao->isEnabled());
    // QRect::right() is x + width - 1: a button at x 10 with width 80 gives 89.
    EXPECT_LE(botao->geometry().right(), rotulo->geometry().left());
    EXPECT_TRUE(janela->rect().contains(rotulo->geometry()));
    EXPECT_TRUE(janela->rect().contains(botao->geometry()));
}

TEST_F(Janela, ClickRunsTheOptimisationShowingItsProgress) {
    // LerConteudo closes its session on return; one left open would make the run refuse.
    const teste::ConteudoBanco antes = teste::LerConteudo(raiz.Banco());
    const auto tamanhoAntes = fs::file_size(raiz.Banco());

    Andamento a = Rodar();
    // Also ensures that the flags checked below were really exercised.
    EXPECT_GT(a.linhas, 10);
    EXPECT_TRUE(a.primeiraLinha.startsWith("gbak:")) << a.primeiraLinha.toStdString();
    EXPECT_TRUE(a.botaoSempreDesativado);
    EXPECT_FALSE(a.fechouDuranteOTrabalho);

    EXPECT_EQ(janela->lbaStatus()->text(), QString::fromUtf8("Otimização realizada com sucesso!"));
    EXPECT_EQ(janela->lbaStatus()->palette().color(QPalette::WindowText), corNormal);
    EXPECT_TRUE(janela->btnOtimizar()->isEnabled());
    Grab("refinor-janela-sucesso.png");

    EXPECT_LT(fs::file_size(raiz.Banco()), tamanhoAntes);
    EXPECT_EQ(teste::LerConteudo(raiz.Banco()), antes);
}

TEST_F(Janela, AFailureIsShownInRedAndTheNextRunStartsInTheNormalColour) {
    {
        // Another program holding the database makes the run refuse.
        auto outroPrograma = AbrirSessao("firebird", RaizTemporaria::Conexao(raiz.Banco()));
        // The inner block ends the other session after this run, which lets the second run
        // succeed.
        Rodar();
    }
    const QString texto = janela->lbaStatus()->text();
    EXPECT_TRUE(texto.startsWith(QString::fromUtf8("Ocorreu um erro!\n\n") + QString::fromUtf8(refinor::kTextoEmUso.data(),
                                                                                              refinor::kTextoEmUso.size())))
        << texto.toStdString();
    EXPECT_EQ(janela->lbaStatus()->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_TRUE(janela->btnOtimizar()->isEnabled());
    Grab("refinor-janela-erro.png");

    Andamento a = Rodar();
    // Without at least one line the colour flag would be true untested. As every line is compared,
    // the red must be gone by the first one.
    EXPECT_GT(a.linhas, 0);
    EXPECT_TRUE(a.corNormalDuranteOTrabalho);
    EXPECT_EQ(janela->lbaStatus()->text(), QString::fromUtf8("Otimização realizada com sucesso!"));
    EXPECT_EQ(janela->lbaStatus()->palette().color(QPalette::WindowText), corNormal);
}

}  // namespace
}  // namespace orvalis

int main(int argc, char** argv) {
    // Qt reads this variable while QApplication is constructed, so it must be set earlier.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
