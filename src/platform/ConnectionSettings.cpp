#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>
#include <QUrl>
#include <QUrlQuery>

#include "platform/ConnectionText_p.h"
#include "platform/Platform.h"
#include "platform/TADOConnection.h"

namespace platform {

namespace {

constexpr int defaultLoginTimeout = 5;   // a silent server must not hang the till
constexpr int defaultQueryTimeout = 30;  // as ADO's command timeout

using detail::KeyValues;

QString take(KeyValues& kv, std::initializer_list<const char*> names) {
    QString found;
    for (qsizetype i = kv.size() - 1; i >= 0; --i) {
        for (const char* n : names) {
            if (kv.at(i).first.compare(QLatin1String(n), Qt::CaseInsensitive) == 0) {
                if (found.isNull()) found = kv.at(i).second;  // the last one wins, as in ODBC
                kv.removeAt(i);
                break;
            }
        }
    }
    return found;
}

bool isFreeTds(const QString& driver) {
    return driver.contains(QLatin1String("freetds"), Qt::CaseInsensitive) ||
           driver.contains(QLatin1String("libtdsodbc"), Qt::CaseInsensitive);
}

bool driverIsSqlServer(const QString& driver) {
    static const QRegularExpression re(
        QStringLiteral("sql ?server|freetds|tdsodbc|msodbcsql|sqlncli|native client"),
        QRegularExpression::CaseInsensitiveOption);
    return re.match(driver).hasMatch();
}

// The Driver= line of a DSN in the ODBC ini files; empty when not found.
QString driverOfDsn(const QString& dsn) {
    QStringList files;
    if (qEnvironmentVariableIsSet("ODBCINI")) files << qEnvironmentVariable("ODBCINI");
    files << QDir::homePath() + QStringLiteral("/.odbc.ini") << QStringLiteral("/etc/odbc.ini");
    for (const QString& path : files) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) continue;
        QTextStream in(&f);
        bool inSection = false;
        while (!in.atEnd()) {
            const QString line = in.readLine().trimmed();
            if (line.startsWith(QLatin1Char('['))) {
                inSection =
                    line.mid(1, line.size() - 2).trimmed().compare(dsn, Qt::CaseInsensitive) == 0;
            } else if (inSection) {
                const qsizetype eq = line.indexOf(QLatin1Char('='));
                if (eq > 0 && line.left(eq).trimmed().compare(QLatin1String("Driver"),
                                                              Qt::CaseInsensitive) == 0)
                    return line.mid(eq + 1).trimmed();
            }
        }
    }
    return {};
}

int timeoutFrom(const QString& text, int fallback) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok && v > 0 ? v : fallback;
}

bool isSqliteOdbc(const QString& driver) {
    return driver.contains(QLatin1String("sqlite"), Qt::CaseInsensitive);
}

bool isPostgresOdbc(const QString& driver) {
    return driver.contains(QLatin1String("postgres"), Qt::CaseInsensitive) ||
           driver.contains(QLatin1String("psqlodbc"), Qt::CaseInsensitive);
}

ConnectionSettings sqlite(const QString& file) {
    if (file.trimmed().isEmpty())
        throw Error(QStringLiteral("Cadeia de conexão SQLite sem o arquivo do banco de dados."));
    ConnectionSettings s;
    s.driver = QStringLiteral("QSQLITE");
    s.databaseName = file.trimmed();
    return s;
}

QString join(const KeyValues& kv, detail::Braces braces) {
    QStringList parts;
    for (const auto& [k, v] : kv) parts << k + QLatin1Char('=') + detail::odbcValue(k, v, braces);
    return parts.join(QLatin1Char(';'));
}

ConnectionSettings odbc(KeyValues kv, QString timeoutText, QString commandTimeoutText) {
    ConnectionSettings s;
    s.driver = QStringLiteral("QODBC");
    const QString t = take(kv, {"Connect Timeout", "Connection Timeout", "LoginTimeout"});
    if (!t.isEmpty()) timeoutText = t;
    s.loginTimeout = timeoutFrom(timeoutText, defaultLoginTimeout);
    const QString c = take(kv, {"Command Timeout", "CommandTimeout"});
    if (!c.isEmpty()) commandTimeoutText = c;
    s.queryTimeout = timeoutFrom(commandTimeoutText, defaultQueryTimeout);
    s.connectOptions = QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(s.loginTimeout);

    QString driver, dsn;
    for (const auto& [k, v] : kv) {
        if (k.compare(QLatin1String("Driver"), Qt::CaseInsensitive) == 0) driver = v;
        if (k.compare(QLatin1String("DSN"), Qt::CaseInsensitive) == 0) dsn = v;
    }
    const QString effective = driver.isEmpty() && !dsn.isEmpty() ? driverOfDsn(dsn) : driver;
    // A DSN whose driver cannot be found is taken for the product's database: SQL Server.
    s.sqlServer = effective.isEmpty() ? true : driverIsSqlServer(effective);

    const detail::Braces braces =
        isFreeTds(effective) ? detail::Braces::FreeTds : detail::Braces::Doubled;
    const auto has = [&kv](const char* key) {
        for (const auto& p : kv)
            if (p.first.compare(QLatin1String(key), Qt::CaseInsensitive) == 0) return true;
        return false;
    };
    if (isFreeTds(effective)) {
        if (!has("TDS_Version")) kv.append({QStringLiteral("TDS_Version"), QStringLiteral("7.4")});
        if (!has("ClientCharset"))
            kv.append({QStringLiteral("ClientCharset"), QStringLiteral("UTF-8")});
    } else if (isSqliteOdbc(effective)) {
        // This driver ignores the statement's query timeout and waits for a lock as long as its
        // own busy timeout says (100 s by default); a missing file would become an empty one.
        if (!has("Timeout"))
            kv.append({QStringLiteral("Timeout"), QString::number(s.queryTimeout * 1000)});
        if (!has("NoCreat")) kv.append({QStringLiteral("NoCreat"), QStringLiteral("1")});
    } else if (isPostgresOdbc(effective)) {
        // By default this driver sends a SAVEPOINT before every statement of a transaction, a
        // round trip each, to undo just that statement on an error. Every caller here ends a
        // failed transaction with a rollback: the server's own rule (the whole transaction) is
        // enough.
        if (!has("Protocol")) kv.append({QStringLiteral("Protocol"), QStringLiteral("7.4-1")});
    }

    // QODBC prefixes "DSN=" unless it sees DRIVER= or SERVER=; the driver name is always braced.
    QStringList parts;
    for (const auto& [k, v] : kv) {
        const bool isDriver = k.compare(QLatin1String("Driver"), Qt::CaseInsensitive) == 0;
        QString value = detail::odbcValue(k, v, braces);
        if (isDriver && !value.startsWith(QLatin1Char('{')))
            value = QLatin1Char('{') + v + QLatin1Char('}');
        parts << k + QLatin1Char('=') + value;
    }
    QString full = parts.join(QLatin1Char(';'));
    const bool passThrough = full.contains(QLatin1String("DRIVER="), Qt::CaseInsensitive) ||
                             full.contains(QLatin1String("SERVER="), Qt::CaseInsensitive);
    if (!passThrough && !dsn.isEmpty()) {
        // Put the DSN first without its key so that QODBC's own "DSN=" completes it.
        KeyValues rest = kv;
        take(rest, {"DSN"});
        full = detail::odbcValue(QStringLiteral("DSN"), dsn, braces);
        if (!rest.isEmpty()) full += QLatin1Char(';') + join(rest, braces);
    }
    s.databaseName = full;
    return s;
}

ConnectionSettings sqlServerFromAdo(KeyValues kv) {
    const QString odbcDriver = qEnvironmentVariableIsEmpty("LISTAPRESENCA_ODBC_DRIVER")
                                   ? QStringLiteral("FreeTDS")
                                   : qEnvironmentVariable("LISTAPRESENCA_ODBC_DRIVER");
    QString server = take(kv, {"Data Source", "Server", "Address", "Addr", "Network Address"});
    const QString database = take(kv, {"Initial Catalog", "Database"});
    const QString user = take(kv, {"User ID", "UID", "User"});
    const QString password = take(kv, {"Password", "PWD"});
    const QString integrated = take(kv, {"Integrated Security", "Trusted_Connection"});
    const QString app = take(kv, {"Application Name", "APP"});
    const QString wsid = take(kv, {"Workstation ID", "WSID"});
    const QString timeout = take(kv, {"Connect Timeout", "Connection Timeout"});
    const QString commandTimeout = take(kv, {"Command Timeout", "CommandTimeout"});
    if (server.trimmed().isEmpty())
        throw Error(
            QStringLiteral("Cadeia de conexão do SQL Server sem o servidor (Data Source)."));

    server = server.trimmed();
    if (server.startsWith(QLatin1String("tcp:"), Qt::CaseInsensitive)) server = server.mid(4);
    QString port;
    if (isFreeTds(odbcDriver)) {
        // FreeTDS takes the port apart; ADO writes "host,port".
        const qsizetype comma = server.indexOf(QLatin1Char(','));
        if (comma > 0) {
            port = server.mid(comma + 1).trimmed();
            server = server.left(comma).trimmed();
        }
    }
    if (server == QLatin1String(".") ||
        server.compare(QLatin1String("(local)"), Qt::CaseInsensitive) == 0)
        server = QStringLiteral("localhost");
    // A missing ";" glues the next pair to the server ("srv Password=..."): no host name holds a
    // blank or "=", and no port more than digits. Neither is quoted: it may hold a password.
    static const QRegularExpression blank(QStringLiteral("[\\s=]"));
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (server.contains(blank) || (!port.isEmpty() && !digits.match(port).hasMatch()))
        throw Error(
            QStringLiteral("Cadeia de conexão inválida: o servidor (Data Source) não é um "
                           "nome de servidor; falta um \";\"?"));

    KeyValues out;
    out.append({QStringLiteral("Driver"), odbcDriver});
    out.append({QStringLiteral("Server"), server});
    if (!port.isEmpty()) out.append({QStringLiteral("Port"), port});
    if (!database.isEmpty()) out.append({QStringLiteral("Database"), database});
    const QString i = integrated.trimmed().toLower();
    if (i == QLatin1String("sspi") || i == QLatin1String("true") || i == QLatin1String("yes"))
        out.append({QStringLiteral("Trusted_Connection"), QStringLiteral("Yes")});
    if (!user.isEmpty()) out.append({QStringLiteral("UID"), user});
    if (!password.isEmpty()) out.append({QStringLiteral("PWD"), password});
    if (!app.isEmpty()) out.append({QStringLiteral("APP"), app});
    if (!wsid.isEmpty()) out.append({QStringLiteral("WSID"), wsid});
    // The remaining ADO-only keys (Persist Security Info, ...) mean nothing to ODBC.
    ConnectionSettings s = odbc(out, timeout, commandTimeout);
    s.sqlServer = true;
    return s;
}

// postgresql://user:password@host:port/database?connect_timeout=5&sslmode=require, for Qt's
// own PostgreSQL driver.
ConnectionSettings postgresUrl(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        throw Error(
            QStringLiteral("Cadeia de conexão do PostgreSQL inválida: use "
                           "postgresql://usuário:senha@servidor:porta/banco."));
    ConnectionSettings s;
    s.driver = QStringLiteral("QPSQL");
    s.hostName = url.host();
    s.port = url.port(-1);
    s.userName = url.userName(QUrl::FullyDecoded);
    s.password = url.password(QUrl::FullyDecoded);
    s.databaseName = url.path(QUrl::FullyDecoded).mid(1);
    QString timeout;
    QStringList options;
    // QPSQL hands its options to the server's library joined by blanks in place of ";": each
    // key and value must be one plain word.
    static const QRegularExpression palavra(QStringLiteral("^[A-Za-z0-9_./:-]+$"));
    for (const auto& [k, v] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        if (k == QLatin1String("connect_timeout")) {
            timeout = v;
        } else if (palavra.match(k).hasMatch() && palavra.match(v).hasMatch()) {
            options << k + QLatin1Char('=') + v;
        } else {
            throw Error(
                QStringLiteral("Cadeia de conexão do PostgreSQL com um parâmetro que não "
                               "é uma palavra simples."));
        }
    }
    s.loginTimeout = timeoutFrom(timeout, defaultLoginTimeout);
    options.prepend(QStringLiteral("connect_timeout=%1").arg(s.loginTimeout));
    s.connectOptions = options.join(QLatin1Char(';'));
    return s;
}

}  // namespace

ConnectionSettings ConnectionSettings::parse(const QString& connectionString) {
    RefuseNul(connectionString, QStringLiteral("A cadeia de conexão"));
    const QString text = connectionString.trimmed();
    if (text.isEmpty()) throw Error(QStringLiteral("A cadeia de conexão está vazia."));
    if (text.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
        text.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive))
        return postgresUrl(text);
    if (!text.contains(QLatin1Char('='))) return sqlite(text);  // a plain file path
    if (!text.contains(QLatin1Char(';')) && QFileInfo(text).isFile()) return sqlite(text);

    KeyValues kv = detail::parseKeyValues(text);
    const QString provider = take(kv, {"Provider"}).trimmed();
    if (!provider.isEmpty()) {
        const QString p = provider.toLower();
        if (p.startsWith(QLatin1String("sqlite")))
            return sqlite(take(kv, {"Data Source", "DataSource", "Database"}));
        if (p.startsWith(QLatin1String("sqloledb")) || p.startsWith(QLatin1String("sqlncli")) ||
            p.startsWith(QLatin1String("msoledbsql")))
            return sqlServerFromAdo(kv);
        if (p.startsWith(QLatin1String("msdasql"))) {
            const QString extended = take(kv, {"Extended Properties"});
            if (!extended.isEmpty()) kv += detail::parseKeyValues(extended);
            return odbc(kv, QString(), QString());
        }
        const QString nome = detail::quotable(provider);
        throw Error(nome.isEmpty()
                        ? QStringLiteral("Provedor de banco de dados não suportado.")
                        : QStringLiteral("Provedor de banco de dados não suportado: %1").arg(nome));
    }
    for (const auto& [k, v] : kv) {
        if (k.compare(QLatin1String("Driver"), Qt::CaseInsensitive) == 0 ||
            k.compare(QLatin1String("DSN"), Qt::CaseInsensitive) == 0)
            return odbc(kv, QString(), QString());
    }
    for (const auto& [k, v] : kv) {
        static const QRegularExpression sqliteFile(QStringLiteral("\\.(db|db3|sqlite|sqlite3)$"),
                                                   QRegularExpression::CaseInsensitiveOption);
        if (k.compare(QLatin1String("Data Source"), Qt::CaseInsensitive) == 0 &&
            sqliteFile.match(v.trimmed()).hasMatch())
            return sqlite(v);  // "Data Source=demo.db" names a file, not a server
    }
    for (const auto& [k, v] : kv) {
        if (k.compare(QLatin1String("Data Source"), Qt::CaseInsensitive) == 0 ||
            k.compare(QLatin1String("Server"), Qt::CaseInsensitive) == 0)
            return sqlServerFromAdo(kv);  // ADO without provider: the product's SQL Server
    }
    throw Error(
        QStringLiteral("Cadeia de conexão não reconhecida: informe Provider, Driver, DSN "
                       "ou o arquivo do banco de dados."));
}

}  // namespace platform
