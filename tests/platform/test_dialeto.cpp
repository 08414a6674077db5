// What a database failure means, whatever server worded it, and PostgreSQL's connection strings.

#include <QFile>
#include <QSqlDatabase>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/ConnectionText_p.h"
#include "platform/DialetoBanco.h"
#include "platform/Platform.h"
#include "platform/TADOConnection.h"

using namespace platform;

namespace {

struct Caso {
    Dialeto dialeto;
    const char* texto;
    const char* codigo;
    Falha esperada;
};

// Texts as the drivers hand them over (Qt's PostgreSQL driver gives the SQLSTATE as the code;
// the PostgreSQL ODBC driver its own numbers; FreeTDS the server's error numbers).
const Caso kCasos[] = {
    {Dialeto::Postgres,
     "ERROR: duplicate key value violates unique constraint \"ux_venda_consumo\"\nDETAIL: Key "
     "(cdfilial, cdcaixa)=(0001, 001) already exists.;\nError while executing the query",
     "1", Falha::Duplicada},
    {Dialeto::Postgres,
     "ERROR:  duplicate key value violates unique constraint \"ux_venda_consumo\"\n(23505)",
     "23505", Falha::Duplicada},
    {Dialeto::Postgres,
     "ERRO:  duplicar valor da chave viola a restrição de unicidade \"ux_venda_consumo\"", "1",
     Falha::Duplicada},
    {Dialeto::Postgres,
     "ERROR: canceling statement due to lock timeout;\nError while executing the query", "1",
     Falha::Bloqueio},
    {Dialeto::Postgres, "ERROR:  canceling statement due to lock timeout", "55P03",
     Falha::Bloqueio},
    {Dialeto::Postgres,
     "FATAL: terminating connection due to administrator command;\nThe connection has been lost",
     "35", Falha::ConexaoPerdida},
    {Dialeto::Postgres, "SQLExecDirectW unable due to the connection lost", "35",
     Falha::ConexaoPerdida},
    {Dialeto::Postgres,
     "server closed the connection unexpectedly\n\tThis probably means the server terminated "
     "abnormally",
     "", Falha::ConexaoPerdida},
    {Dialeto::Postgres, "FATAL:  terminating connection due to administrator command", "57P01",
     Falha::ConexaoPerdida},
    {Dialeto::Postgres, "ERROR: relation \"clienfilial\" does not exist", "1", Falha::Outra},
    {Dialeto::Postgres, "ERROR: invalid input syntax for type timestamp", "22007", Falha::Outra},
    {Dialeto::SqlServer,
     "[FreeTDS][SQL Server]Cannot insert duplicate key row in object 'dbo.VENDA' with unique "
     "index 'UX_VENDA_CONSUMO'.",
     "2601", Falha::Duplicada},
    {Dialeto::SqlServer, "Violation of UNIQUE KEY constraint 'UQ_X'.", "2627", Falha::Duplicada},
    {Dialeto::SqlServer, "[FreeTDS][SQL Server]Lock request time out period exceeded.", "1222",
     Falha::Bloqueio},
    {Dialeto::SqlServer, "[FreeTDS][SQL Server]Write to the server failed", "20006",
     Falha::ConexaoPerdida},
    {Dialeto::SqlServer, "[Microsoft][ODBC Driver 18 for SQL Server]Communication link failure",
     "0", Falha::ConexaoPerdida},
    {Dialeto::SqlServer, "Invalid object name 'CLIENFILIAL'.", "208", Falha::Outra},
    {Dialeto::SqlServer, "Login failed for user 'sa'.", "5", Falha::Outra},
    {Dialeto::Sqlite, "UNIQUE constraint failed: VENDA.CDFILIAL, VENDA.CDCAIXA", "2067",
     Falha::Duplicada},
    {Dialeto::Sqlite, "[SQLite]UNIQUE constraint failed: tt.a (19)", "19", Falha::Duplicada},
    {Dialeto::Sqlite, "database is locked", "5", Falha::Bloqueio},
    {Dialeto::Sqlite, "no such table: CLIENFILIAL", "1", Falha::Outra},
};

// Listens and never answers: a connect lands in the backlog and waits there.
class ServidorMudo {
public:
    ServidorMudo() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::listen(fd_, 8) == 0 && ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) == 0)
            porta_ = ntohs(a.sin_port);
    }
    ~ServidorMudo() { ::close(fd_); }
    int porta() const { return porta_; }

private:
    int fd_ = -1;
    int porta_ = 0;
};

}  // namespace

TEST(Falhas, AreKnownByWhatTheyMeanWhateverServerSaysThem) {
    for (const Caso& c : kCasos)
        EXPECT_EQ(
            classificaFalha(QString::fromUtf8(c.texto), QString::fromLatin1(c.codigo), c.dialeto),
            c.esperada)
            << c.texto;
    // As thrown: the database's error, and the dataset's failed fetch, which has no code.
    EXPECT_EQ(classificaFalha(std::make_exception_ptr(DatabaseError(
                                  QStringLiteral("canceling statement due to lock timeout"),
                                  QStringLiteral("55P03"))),
                              Dialeto::Postgres),
              Falha::Bloqueio);
    EXPECT_EQ(classificaFalha(std::make_exception_ptr(Error(
                                  QStringLiteral("Falha ao ler: The connection has been lost"))),
                              Dialeto::Postgres),
              Falha::ConexaoPerdida);
    EXPECT_EQ(classificaFalha(nullptr, Dialeto::Postgres), Falha::Outra);
}

// The failures a till meets every day, as each driver words them, reach the operator in
// Portuguese; the driver's own text stays in the error (and the support log).
TEST(Falhas, TheOperatorReadsADaysFailuresInPortugueseAndNeverTheDriversText) {
    const struct {
        const char* texto;
        const char* codigo;
        Falha esperada;
        const char* palavras;  // what the operator's sentence must say
    } casos[] = {
        {"[FreeTDS][SQL Server]Unable to connect: Adaptive Server is unavailable or does not "
         "exist",
         "20009", Falha::ServidorFora, "não foi encontrado ou não respondeu"},
        {"connection to server at \"srv\" (10.0.0.9), port 5432 failed: Connection refused", "",
         Falha::ServidorFora, "não foi encontrado ou não respondeu"},
        {"connection to server at \"srv\" (10.0.0.9), port 5432 failed: timeout expired", "",
         Falha::ServidorFora, "não foi encontrado ou não respondeu"},
        {"[FreeTDS][SQL Server]Login failed for user 'caixa001'.", "18456", Falha::LoginRecusado,
         "recusou o usuário ou a senha"},
        {"FATAL:  password authentication failed for user \"caixa001\"", "28P01",
         Falha::LoginRecusado, "recusou o usuário ou a senha"},
        {"database is locked", "5", Falha::Bloqueio, "ocupado por outra transação"},
        {"[FreeTDS][SQL Server]Lock request time out period exceeded.", "1222", Falha::Bloqueio,
         "ocupado por outra transação"},
        {"server closed the connection unexpectedly", "", Falha::ConexaoPerdida, "foi perdida"},
        {"[FreeTDS][SQL Server]Write to the server failed", "20006", Falha::ConexaoPerdida,
         "foi perdida"},
        {"database or disk is full", "13", Falha::DiscoCheio, "disco"},
        {"ERROR:  could not extend file \"base/16384/2619\": No space left on device", "53100",
         Falha::DiscoCheio, "disco"},
        {"attempt to write a readonly database", "1544", Falha::SemPermissao, "Permissão negada"},
        {"ERROR:  permission denied for table venda", "42501", Falha::SemPermissao,
         "Permissão negada"},
        {"The INSERT permission was denied on the object 'VENDA'", "229", Falha::SemPermissao,
         "Permissão negada"},
    };
    for (const auto& c : casos) {
        const QString texto = QString::fromUtf8(c.texto);
        EXPECT_EQ(classificaFalhaDoCaixa(texto, QString::fromLatin1(c.codigo)), c.esperada)
            << c.texto;
        const DatabaseError e(QStringLiteral("Falha ao conectar ao banco de dados: ") + texto,
                              QString::fromLatin1(c.codigo));
        EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.palavras))) << c.texto;
        EXPECT_FALSE(e.message().contains(texto)) << c.texto;
        EXPECT_TRUE(e.driverText().contains(texto));
    }
    // What the till does not meet every day keeps the driver's words.
    for (const char* outro : {"no such table: CLIENFILIAL", "Invalid object name 'X'."})
        EXPECT_EQ(classificaFalhaDoCaixa(QString::fromUtf8(outro), QStringLiteral("1")),
                  Falha::Outra);
    EXPECT_EQ(textoParaOperador(Falha::Outra), QString());
}

TEST(ConnectionSettings, PostgresUrlGoesToQtsDriverWithTheLoginApartAndATimeout) {
    const ConnectionSettings s = ConnectionSettings::parse(
        QStringLiteral("postgresql://caixa%40001:Segr%3Bdo%23%7D@srv-filial:5433/REFEITORIO"
                       "?sslmode=require"));
    EXPECT_EQ(s.driver, QStringLiteral("QPSQL"));
    EXPECT_EQ(s.hostName, QStringLiteral("srv-filial"));
    EXPECT_EQ(s.port, 5433);
    EXPECT_EQ(s.userName, QStringLiteral("caixa@001"));
    EXPECT_EQ(s.password, QStringLiteral("Segr;do#}"));
    EXPECT_EQ(s.databaseName, QStringLiteral("REFEITORIO"));
    EXPECT_EQ(s.connectOptions, QStringLiteral("connect_timeout=5;sslmode=require"));
    EXPECT_FALSE(s.sqlServer);
    EXPECT_EQ(ConnectionSettings::parse(QStringLiteral("postgres://h/db?connect_timeout=2"))
                  .connectOptions,
              QStringLiteral("connect_timeout=2"));
    // QPSQL would split a value with blanks or ";" into options of its own.
    EXPECT_THROW(ConnectionSettings::parse(QStringLiteral("postgresql://h/db?options=-c%20x=1")),
                 Error);
    EXPECT_THROW(ConnectionSettings::parse(QStringLiteral("postgresql:///semservidor")), Error);

    // The ODBC form goes through as written, with the login timeout of every ODBC connection.
    const ConnectionSettings o = ConnectionSettings::parse(
        QStringLiteral("Driver={PostgreSQL Unicode};Server=srv;Port=5432;Database=REFEITORIO;"
                       "UID=caixa;PWD={a;b}}c}"));
    EXPECT_EQ(o.driver, QStringLiteral("QODBC"));
    EXPECT_FALSE(o.sqlServer);
    EXPECT_EQ(o.connectOptions, QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=5"));
    EXPECT_TRUE(o.databaseName.contains(QStringLiteral("PWD={a;b}}c}")));
    // No savepoint per statement, unless the string asks for another level.
    EXPECT_TRUE(o.databaseName.endsWith(QStringLiteral(";Protocol=7.4-1")));
    EXPECT_TRUE(ConnectionSettings::parse(QStringLiteral("Driver={PostgreSQL Unicode};Server=srv;"
                                                         "Protocol=7.4-2"))
                    .databaseName.endsWith(QStringLiteral(";Protocol=7.4-2")));

    // A URL's password is a secret like any other.
    const QString url = QStringLiteral("postgresql://caixa:Segr%3Bdo%23@srv/db");
    const QString texto = detail::scrubSecretsForTest(
        QStringLiteral("falhou Segr;do# e Segr%3Bdo%23 em ") + url, url);
    EXPECT_FALSE(texto.contains(QStringLiteral("Segr"))) << texto.toStdString();
}

TEST(ConnectionErrors, ASilentPostgresServerFailsAfterTheLoginTimeout) {
    ServidorMudo mudo;
    ASSERT_GT(mudo.porta(), 0);
    QStringList cadeias;
    if (QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        cadeias << QStringLiteral("postgresql://lp:Segr3do%23pg@127.0.0.1:%1/x?connect_timeout=2")
                       .arg(mudo.porta());
    QFile ini(QStringLiteral("/etc/odbcinst.ini"));
    if (QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC")) && ini.open(QIODevice::ReadOnly) &&
        ini.readAll().contains("[PostgreSQL Unicode]"))
        cadeias << QStringLiteral(
                       "Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=%1;Database=x;UID=lp;"
                       "PWD=Segr3do#pg;Connect Timeout=2")
                       .arg(mudo.porta());
    if (cadeias.isEmpty()) GTEST_SKIP() << "no PostgreSQL driver for Qt (QPSQL or ODBC)";
    for (const QString& cadeia : cadeias) {
        TADOConnection c;
        c.setConnectionString(cadeia);
        try {
            c.setConnected(true);
            ADD_FAILURE() << "connected to a server that never answers";
        } catch (const DatabaseError&) {
            const QString texto = TextoDaExcecao(std::current_exception(), QString(), &c);
            EXPECT_TRUE(texto.startsWith(QStringLiteral("Falha ao conectar ao banco de dados")))
                << texto.toStdString();
            EXPECT_FALSE(texto.contains(QStringLiteral("Segr3do"))) << texto.toStdString();
        }
        EXPECT_FALSE(c.connected());
    }
}
