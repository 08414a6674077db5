// The fiscal menu over sales that the real generator recorded: two tills, two services, two
// days. What each report adds up, what a closing records and forbids, and what reaches paper.

#include <QElapsedTimer>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include "common/ModalHelper.h"
#include "dataset/DataPacket.h"
#include "platform/Platform.h"
#include "platform/TADOConnection.h"
#include "pos/fiscal/FiscalBook.h"
#include "pos/fiscal/FiscalMenu.h"
#include "pos/sale/SaleGenerator.h"
#include "pos/sale/SalesSchema.h"
#include "pos/sale/TillCopy.h"
#include "venda/Cantina.h"

using namespace Hul00002;
using teste::Cantina;
using teste::Registro;

namespace {

const QDate kOntem(2026, 3, 15);
const QDate kHoje(2026, 3, 16);

Registro venda(const char* consumidor, const char* hora, const char* caixa, const QDate& dia) {
    Registro r(QString::fromLatin1(consumidor), QString::fromLatin1(hora),
               QString::fromLatin1(caixa));
    r.dia = dia;
    return r;
}

// Every page's text, as a reader of the PDF gets it.
QString textoDoPdf(const QString& arquivo) {
    QPdfDocument pdf;
    if (pdf.load(arquivo) != QPdfDocument::Error::None) return QStringLiteral("<ilegível>");
    QString t;
    for (int p = 0; p < pdf.pageCount(); ++p) t += pdf.getAllText(p).text() + QLatin1Char('\n');
    // Runs of blanks come back as one, or as none; the words and their order stay.
    return t.simplified();
}

// One dialog of a chain of modal dialogs, each opened from the one before.
struct Passo {
    QString nome;
    QString titulo;  // empty: any
    std::function<void(QDialog*)> acao;
};

// Whatever opens the next modal dialog runs later, from the event loop, so that the step that
// asked for it returns and the next step can find its dialog.
void depois(std::function<void()> f) {
    QTimer::singleShot(0, qApp, std::move(f));
}

// Goes through the steps as their dialogs become the active modal window. A step whose dialog
// does not come within the deadline fails, and every modal dialog is then closed, so that a
// failed check never hangs the run.
class Roteiro {
public:
    explicit Roteiro(QList<Passo> passos) : passos_(std::move(passos)) {
        prazo_.start();
        QObject::connect(&timer_, &QTimer::timeout, [this] { tenta(); });
        timer_.start(10);
    }
    ~Roteiro() { EXPECT_EQ(feitos_, passos_.size()) << "steps left undone"; }

private:
    void tenta() {
        if (feitos_ >= passos_.size()) {
            timer_.stop();
            return;
        }
        const Passo& p = passos_.at(feitos_);
        auto* w = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (w && w->isVisible() && w->objectName() == p.nome &&
            (p.titulo.isEmpty() || w->windowTitle() == p.titulo)) {
            // A dialog that a closed one uncovers is not made active again by every platform;
            // keys reach the focused widget only once it is.
            if (!w->isActiveWindow()) {
                w->activateWindow();
                if (!prazo_.hasExpired(1000)) return;
            }
            ++feitos_;
            prazo_.restart();
            p.acao(w);
            return;
        }
        if (prazo_.hasExpired(5000)) {
            ADD_FAILURE() << "dialog " << p.nome.toStdString() << " did not come";
            timer_.stop();
            while (auto* m = qobject_cast<QDialog*>(QApplication::activeModalWidget())) m->reject();
        }
    }

    QList<Passo> passos_;
    qsizetype feitos_ = 0;
    QTimer timer_;
    QElapsedTimer prazo_;
};

Passo menu(std::function<void(QDialog*)> f) {
    return {QStringLiteral("frmRelFiscais"), {}, std::move(f)};
}
Passo relatorio(std::function<void(QDialog*)> f) {
    return {QStringLiteral("frmRelatorio"), {}, std::move(f)};
}

// The report window's text and where it printed.
struct Janela {
    QString texto, impresso;
    void le(QDialog* j) {
        texto = filho<QPlainTextEdit>(j, "txtRelatorio")->toPlainText();
        impresso = filho<QLabel>(j, "lblImpressao")->text();
    }
    QString pdf() const {
        EXPECT_TRUE(impresso.startsWith(QStringLiteral("Impresso em "))) << impresso.toStdString();
        return textoDoPdf(impresso.mid(12));
    }
};

void esc(QDialog* d) {
    QTest::keyClick(d, Qt::Key_Escape);
}

// A click that opens another modal dialog.
void abre(QDialog* d, const char* botao) {
    QPushButton* b = filho<QPushButton>(d, botao);
    depois([b] { b->click(); });
}

class Fiscal : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        relogio = platform::SetClock([this] { return agora; });
        avisos = platform::SetMensagemPresenter([this](const platform::MensagemArgs& a) {
            mensagens << a;
            return resposta;
        });
        // Yesterday's sales are made yesterday, today's today; one of today's is cancelled.
        agora = QDateTime(kOntem, QTime(12, 0));
        vende({venda("C01", "0700", "001", kOntem), venda("C02", "1130", "001", kOntem),
               venda("C03", "1130", "002", kOntem)});
        agora = QDateTime(kHoje, QTime(11, 42, 7));
        vende({venda("C01", "0700", "001", kHoje), venda("C03", "1130", "001", kHoje),
               venda("C04", "1130", "001", kHoje), venda("C05", "0730", "001", kHoje),
               venda("C02", "1130", "002", kHoje), venda("C06", "1500", "002", kHoje)});
        c.exec(QStringLiteral("UPDATE VENDA SET IDSITUVENDA = 'C' WHERE CDCONSUMIDOR = 'C05'"));
        mensagens.clear();
        s.connectionString = c.arquivo();
        s.branch = QStringLiteral("0001");
        s.till = QStringLiteral("001");
        s.printer.pdfFolder = dir.filePath(QStringLiteral("cupons"));
    }
    void TearDown() override {
        platform::SetClock(relogio);
        platform::SetMensagemPresenter(avisos);
    }

    SaleRun vende(const QList<Registro>& r) {
        c.fecha();
        SaleGeneratorOptions op;
        op.connectionString = c.arquivo();
        op.printer.pdfFolder = dir.filePath(QStringLiteral("cupons"));
        return generateSales(dataset::toVariant(teste::Entrega(r)), op);
    }

    template <typename F>
    auto comBanco(F f) {
        c.fecha();
        platform::TADOConnection conexao;
        conexao.setReadOnly(false);
        conexao.setConnectionString(c.arquivo());
        conexao.setConnected(true);
        ensureSalesSchema(conexao);
        return f(conexao);
    }

    // Opens the menu and goes through `passos`, the menu's own first; the last closes it.
    void noMenu(QList<Passo> passos) {
        Roteiro r(std::move(passos));
        openFiscalMenu(s);
    }

    QTemporaryDir dir{teste::ModeloPasta()};
    Cantina c{dir.path(), 6};
    FiscalSettings s;
    QDateTime agora;
    bool resposta = true;
    QList<platform::MensagemArgs> mensagens;
    platform::Clock relogio;
    platform::MensagemPresenter avisos;
};

TEST_F(Fiscal, TheReadingAddsUpThisTillsValidSalesOfTodayAndPrintsThem) {
    const DayReading r = comBanco(
        [](auto& k) { return readDay(k, QStringLiteral("0001"), QStringLiteral("001"), kHoje); });
    ASSERT_EQ(r.services.size(), 2);
    EXPECT_EQ(r.services[0].service, QStringLiteral("00001"));
    EXPECT_EQ(r.services[0].sales, 1);  // C05's breakfast was cancelled
    EXPECT_EQ(r.services[0].totalCents, 1300);
    EXPECT_EQ(r.services[1].sales, 2);
    EXPECT_EQ(r.services[1].totalCents, 2290 + 1650);
    EXPECT_EQ(r.sales, 3);
    EXPECT_EQ(r.totalCents, 5240);
    EXPECT_EQ(r.firstReceipt, 3);  // 1 and 2 were yesterday's
    EXPECT_EQ(r.lastReceipt, 5);
    // The same as the recorded rows say, by a road of their own.
    EXPECT_EQ(c.coluna(QStringLiteral("SELECT COUNT(*) || ' ' || CAST(ROUND(SUM(VRVENDA) * 100)"
                                      " AS INTEGER) FROM VENDA WHERE CDFILIAL = '0001' AND"
                                      " CDCAIXA = '001' AND DTCONSUMO = '2026-03-16' AND"
                                      " IDSITUVENDA = 'O'")),
              QStringList{QStringLiteral("3 5240")});

    // By keyboard: "1" opens the reading, "P" prints it.
    Janela x;
    noMenu({menu([](QDialog* m) { depois([m] { QTest::keyClick(m, Qt::Key_1); }); }),
            relatorio([&](QDialog* j) {
                QTest::keyClick(j, Qt::Key_P);
                x.le(j);
                esc(j);
            }),
            menu(esc)});
    EXPECT_TRUE(x.texto.contains(QStringLiteral("LEITURA X")));
    EXPECT_TRUE(x.texto.contains(QStringLiteral("52,40")));
    const QString pdf = x.pdf();
    for (const char* parte : {"LEITURA X", "TOTAL GERAL R$", "52,40", "13,00", "39,40",
                              "000003 a 000005", "16/03/2026"})
        EXPECT_TRUE(pdf.contains(QString::fromUtf8(parte))) << parte << "\n" << pdf.toStdString();
    EXPECT_TRUE(mensagens.isEmpty());
    EXPECT_EQ(c.conta(QStringLiteral("SELECT COUNT(*) FROM FECHACAIXA")), 0);  // nothing closed

    // A till without its parameter file is told so, and nothing is read.
    s.till.clear();
    noMenu({menu([](QDialog* m) { abre(m, "btnLeituraX"); }), menu(esc)});
    ASSERT_EQ(mensagens.size(), 1);
    EXPECT_TRUE(mensagens[0].texto.contains(QStringLiteral("PARAMETROSZOR.CDS")));
}

TEST_F(Fiscal, AClosingRecordsTheDayForbidsItsSalesAndIsNeverRepeated) {
    // Answered no: nothing is closed.
    resposta = false;
    const QList<Passo> recusada = {menu([](QDialog* m) { abre(m, "btnReducaoZ"); }), menu(esc)};
    noMenu(recusada);
    ASSERT_EQ(mensagens.size(), 1);
    EXPECT_EQ(mensagens[0].tipo, 1);
    EXPECT_EQ(c.conta(QStringLiteral("SELECT COUNT(*) FROM FECHACAIXA")), 0);

    resposta = true;
    Janela z;
    noMenu({menu([](QDialog* m) { abre(m, "btnReducaoZ"); }), relatorio([&](QDialog* j) {
                z.le(j);
                esc(j);
            }),
            menu(esc)});
    EXPECT_EQ(c.coluna(QStringLiteral(
                  "SELECT CDCAIXA || ' ' || NRFECHAMENTO || ' ' || DTMOVIMENTO || ' ' || QTVENDAS"
                  " || ' ' || CAST(ROUND(VRTOTAL * 100) AS INTEGER) || ' ' || NRCUPOMINI || ' ' ||"
                  " NRCUPOMFIM FROM FECHACAIXA")),
              QStringList{QStringLiteral("001 1 2026-03-16 3 5240 3 5")});
    const QString guardado =
        c.valor(QStringLiteral("SELECT TXFECHAMENTO FROM FECHACAIXA")).toString();
    EXPECT_EQ(guardado, z.texto);  // what was shown and printed is what was recorded
    EXPECT_TRUE(guardado.contains(QStringLiteral("REDUÇÃO Z")));
    EXPECT_TRUE(guardado.contains(QStringLiteral("39,40")));  // lunch, by service
    const QString pdf = z.pdf();                              // printed at once, without asking
    for (const char* parte : {"REDUÇÃO Z", "000001", "TOTAL GERAL R$", "52,40"})
        EXPECT_TRUE(pdf.contains(QString::fromUtf8(parte))) << parte << "\n" << pdf.toStdString();

    // The generator sells nothing more of that till for that day, and writes nothing trying;
    // the other till and the other day still sell, and whoever was served stays served.
    mensagens.clear();
    const int vendas = c.conta(QStringLiteral("SELECT COUNT(*) FROM VENDA"));
    const QString ultimo = QStringLiteral("SELECT NRULTCUPOM FROM NUMCAIXA WHERE CDCAIXA = '001'");
    const int cupons = c.conta(ultimo);
    const SaleRun run =
        vende({venda("C06", "1130", "001", kHoje), venda("C01", "0700", "001", kHoje),
               venda("C04", "1500", "002", kHoje), venda("C03", "0700", "001", kOntem)});
    ASSERT_EQ(run.outcomes.size(), 4);
    EXPECT_EQ(run.outcomes[0].status, SaleStatus::NotSold);
    EXPECT_TRUE(run.outcomes[0].reason.startsWith(QStringLiteral("dia fechado")))
        << run.outcomes[0].reason.toStdString();
    EXPECT_EQ(run.outcomes[1].status, SaleStatus::AlreadyServed);
    EXPECT_EQ(run.outcomes[2].status, SaleStatus::Sold);
    EXPECT_EQ(run.outcomes[3].status, SaleStatus::Sold);
    EXPECT_EQ(c.conta(QStringLiteral("SELECT COUNT(*) FROM VENDA")), vendas + 2);
    EXPECT_EQ(c.conta(QStringLiteral("SELECT COUNT(*) FROM VENDA WHERE CDCONSUMIDOR = 'C06' AND"
                                     " CDCAIXA = '001'")),
              0);
    EXPECT_EQ(c.conta(ultimo), cupons + 1);  // only yesterday's sale took a number
    EXPECT_TRUE(notSoldNotice(run).contains(QStringLiteral("dia fechado")));

    // A second closing of the day is refused before asking, and by the book itself.
    noMenu(recusada);
    ASSERT_EQ(mensagens.size(), 1);
    EXPECT_EQ(mensagens[0].tipo, 2);
    EXPECT_TRUE(mensagens[0].texto.contains(QStringLiteral("já foi feita")))
        << mensagens[0].texto.toStdString();
    EXPECT_THROW(comBanco([](auto& k) {
                     return closeDay(k, QStringLiteral("0001"), QStringLiteral("001"), kHoje);
                 }),
                 platform::Error);
    EXPECT_EQ(c.conta(QStringLiteral("SELECT COUNT(*) FROM FECHACAIXA")), 1);
}

TEST_F(Fiscal, ThePeriodListsExactlyItsClosingsWithTheirSum) {
    comBanco([](auto& k) {
        const QString f = QStringLiteral("0001");
        closeDay(k, f, QStringLiteral("001"), kOntem.addDays(-1));  // nº 1, no sales
        closeDay(k, f, QStringLiteral("001"), kOntem);              // nº 2
        closeDay(k, f, QStringLiteral("002"), kOntem);              // the other till's nº 1
        return closeDay(k, f, QStringLiteral("001"), kHoje);        // nº 3
    });
    const FiscalPeriod p = comBanco([](auto& k) {
        return closingsBetween(k, QStringLiteral("0001"), QStringLiteral("001"), kOntem, kHoje);
    });
    ASSERT_EQ(p.closings.size(), 2);
    EXPECT_EQ(p.closings[0].number, 2);
    EXPECT_EQ(p.closings[0].day, kOntem);
    EXPECT_EQ(p.closings[0].totalCents, 1300 + 1650);
    EXPECT_EQ(p.closings[1].number, 3);
    EXPECT_EQ(p.closings[1].totalCents, 5240);

    // Through the menu, by touch: the 15th, then today.
    const QString inicial = QStringLiteral("Memória Fiscal: data inicial");
    const QString final = QStringLiteral("Memória Fiscal: data final");
    Janela m;
    noMenu({menu([](QDialog* d) { abre(d, "btnMemoriaFiscal"); }),
            {QStringLiteral("frmCalendario"), inicial,
             [](QDialog* d) {
                 clica(d, "btnDia15");
                 abre(d, "btnOk");
             }},
            {QStringLiteral("frmCalendario"), final, [](QDialog* d) { abre(d, "btnOk"); }},
            relatorio([&](QDialog* j) {
                clica(j, "btnImprimir");
                m.le(j);
                esc(j);
            }),
            menu(esc)});
    EXPECT_TRUE(m.texto.contains(QStringLiteral("15/03/2026 a 16/03/2026")));
    EXPECT_FALSE(m.texto.contains(QStringLiteral("14/03/2026")));
    const QString pdf = m.pdf();
    for (const char* parte :
         {"MEMÓRIA FISCAL", "000002", "000003", "29,50", "52,40", "TOTAL DO PERÍODO R$", "81,90"})
        EXPECT_TRUE(pdf.contains(QString::fromUtf8(parte))) << parte << "\n" << pdf.toStdString();
    EXPECT_FALSE(pdf.contains(QStringLiteral("14/03/2026")));

    // An end before the start is refused with a notice, and nothing is listed.
    noMenu({menu([](QDialog* d) { depois([d] { QTest::keyClick(d, Qt::Key_M); }); }),
            {QStringLiteral("frmCalendario"), inicial,
             [](QDialog* d) { depois([d] { QTest::keyClick(d, Qt::Key_Return); }); }},
            {QStringLiteral("frmCalendario"), final,
             [](QDialog* d) {
                 clica(d, "btnMesAnterior");
                 clica(d, "btnDia1");
                 clica(d, "btnOk");
             }},
            menu(esc)});
    ASSERT_EQ(mensagens.size(), 1);
    EXPECT_TRUE(mensagens[0].texto.contains(QStringLiteral("anterior")));
}

TEST_F(Fiscal, AReprintIsMarkedAsACopyOfTodaysReceiptAndChangesNothingStored) {
    const QString guardado = QStringLiteral(
        "SELECT group_concat(NRSEQVENDA || NRCUPOM || DTEMISCUPOM || TXCUPOM || IDIMPRESSO, '|')"
        " FROM CUPOMVENDA");
    const QString antes = c.valor(guardado).toString();
    const QString cupomDeC04 =
        c.valor(QStringLiteral("SELECT TXCUPOM FROM CUPOMVENDA C, VENDA V WHERE V.NRSEQVENDA ="
                               " C.NRSEQVENDA AND V.CDCONSUMIDOR = 'C04' AND V.CDCAIXA = '001'"))
            .toString();

    // By the consumer's name, in the pick list's search.
    int linhas = -1;
    noMenu({menu([](QDialog* d) { abre(d, "btnReimprimir"); }),
            {QStringLiteral("frmPesquisa"),
             {},
             [&](QDialog* d) {
                 linhas = filho<QTableView>(d, "grdPesquisa")->model()->rowCount();
                 QTest::keyClicks(foco(d), QStringLiteral("aluno c04"));
                 QTest::keyClick(foco(d), Qt::Key_Return);
             }},
            menu(esc)});
    EXPECT_EQ(linhas, 3);  // issued today at this till for valid sales: C01, C03 and C04
    ASSERT_EQ(mensagens.size(), 1);
    const QString aviso = mensagens[0].texto;
    EXPECT_TRUE(aviso.startsWith(QStringLiteral("Segunda via do cupom 000005")))
        << aviso.toStdString();
    const QString arquivo = aviso.mid(aviso.indexOf(QStringLiteral(" em ")) + 4).chopped(1);
    const QString pdf = textoDoPdf(arquivo);
    EXPECT_TRUE(pdf.contains(QStringLiteral("SEGUNDA VIA"))) << pdf.toStdString();
    for (const QString& linha : cupomDeC04.split(QLatin1Char('\n')))
        EXPECT_TRUE(pdf.contains(linha.simplified())) << linha.toStdString();
    EXPECT_EQ(c.valor(guardado).toString(), antes);
}

// A database of the version before closings gains their table and keeps every sale.
TEST_F(Fiscal, AnOlderDatabaseGainsTheClosingsAndKeepsItsSales) {
    Cantina nova(dir.path(), 1);
    const QString vendas = QStringLiteral(
        "SELECT group_concat(NRSEQVENDA || CDCAIXA || VRVENDA || DTCONSUMO || IDSITUVENDA, '|')"
        " FROM VENDA");
    const QString antes = c.valor(vendas).toString();
    c.exec(QStringLiteral("DROP TABLE FECHACAIXA; PRAGMA user_version = 1;"));
    const DayReading r = comBanco(
        [](auto& k) { return readDay(k, QStringLiteral("0001"), QStringLiteral("002"), kHoje); });
    EXPECT_EQ(r.sales, 2);
    EXPECT_EQ(c.conta(QStringLiteral("PRAGMA user_version")), kSalesSchemaVersion);
    EXPECT_EQ(c.valor(vendas).toString(), antes);
    const QString forma = QStringLiteral(
        "SELECT m.name || '.' || p.name || ' ' || p.type || p.pk FROM sqlite_master m,"
        " pragma_table_info(m.name) p WHERE m.type = 'table' AND m.name = 'FECHACAIXA'"
        " UNION ALL SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name ="
        " 'FECHACAIXA' ORDER BY 1");
    EXPECT_EQ(c.coluna(forma), nova.coluna(forma));
}

// The server out of reach: the day's reading comes from the till's copy and says so, with the
// copy's time; the closing is refused, saying why, and nothing is closed anywhere.
TEST_F(Fiscal, WithTheServerAwayTheReadingShowsTheCopyAndTheClosingIsRefused) {
    if (QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        s.connectionString = QStringLiteral("postgresql://caixa:segredo@127.0.0.1:1/loja");
    else if (QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC")))
        s.connectionString = QStringLiteral(
            "Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=1;Database=loja;UID=c;PWD=segredo");
    else
        GTEST_SKIP() << "no driver for a server";
    // The canteen's own file made a copy: its tables and sales, and what it is a copy of.
    c.fecha();
    s.copyPath = dir.filePath(QStringLiteral("copia.db"));
    ASSERT_TRUE(QFile::copy(c.arquivo(), s.copyPath));
    {
        QSqlDatabase k = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("k"));
        k.setDatabaseName(s.copyPath);
        ASSERT_TRUE(k.open());
        QSqlQuery q(k);
        for (const QString& t : tillCopySchema())
            if (t.startsWith(QLatin1String("CREATE TABLE COPIA"))) {
                ASSERT_TRUE(q.exec(t));
            }
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO COPIA VALUES ('0001', '001', '%1',"
                                          " '2026-03-16T11:30:00', %2)")
                               .arg(serverDigest(s.connectionString))
                               .arg(kTillCopyVersion)));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("k"));
    Janela x;
    noMenu({menu([](QDialog* m) { abre(m, "btnLeituraX"); }), relatorio([&](QDialog* j) {
                x.le(j);
                esc(j);
            }),
            menu([](QDialog* m) { abre(m, "btnReducaoZ"); }), menu(esc)});
    EXPECT_TRUE(x.texto.contains(QStringLiteral("CÓPIA DO CAIXA DE 16/03/2026 11:30")))
        << x.texto.toStdString();
    EXPECT_TRUE(x.texto.contains(QStringLiteral("52,40")));
    ASSERT_EQ(mensagens.size(), 1);
    EXPECT_TRUE(
        mensagens[0].texto.contains(QStringLiteral("Sem conexão com o servidor: a Redução Z")))
        << mensagens[0].texto.toStdString();
    EXPECT_FALSE(mensagens[0].texto.contains(QStringLiteral("segredo")));
    EXPECT_EQ(c.conta(QStringLiteral("SELECT COUNT(*) FROM FECHACAIXA")), 0);
}

}  // namespace
