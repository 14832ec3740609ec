#include "server/serveroptions.h"

#include "core/buildinfo.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {
const QString commandsHelp = u"\nAdministration commands (each run against --data or --database, then exits):\n"
                             "  user add EMAIL [--name NAME]   create an account\n"
                             "  user list                      list the accounts\n"
                             "  user delete EMAIL              delete an account and all of its data\n"
                             "  login-link EMAIL               print a one-time tamlo://auth link (15 minutes)\n"
                             "  request-sync EMAIL             ask the user's devices to upload now\n"
                             "  export EMAIL                   print the user's data as JSON\n"
                             "  backup FILE                    copy the SQLite database while it is in use\n"_s;

// HOST:PORT, [IPv6]:PORT, or HOST alone.
bool parseListen(const QString &text, ServerOptions &options)
{
    QString host = text;
    QString port;
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        if (close < 0) {
            return false;
        }
        host = text.mid(1, close - 1);
        if (text.size() > close + 1) {
            if (text.at(close + 1) != u':') {
                return false;
            }
            port = text.mid(close + 2);
        }
    } else if (text.count(u':') == 1) {
        host = text.section(u':', 0, 0);
        port = text.section(u':', 1);
    }
    QHostAddress address;
    if (host == u"localhost"_s) {
        address = QHostAddress(QHostAddress::LocalHost);
    } else if (!address.setAddress(host)) {
        return false;
    }
    if (!port.isNull()) {
        bool ok = false;
        const uint value = port.toUInt(&ok);
        if (!ok || value > 65535) {
            return false;
        }
        options.port = static_cast<quint16>(value);
    }
    options.listenHost = host;
    options.listenAddress = address;
    return true;
}
} // namespace

bool ServerOptions::localSignIn() const
{
    return !emailSignInFlag && (localSignInFlag || listenAddress.isLoopback());
}

QUrl ServerOptions::effectivePublicUrl(quint16 boundPort) const
{
    if (publicUrl) {
        return *publicUrl;
    }
    QUrl url;
    url.setScheme(u"http"_s);
    url.setHost(listenHost);
    url.setPort(boundPort);
    return url;
}

QString ServerOptions::defaultDataDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/tamlo-server"_s;
}

ParsedServerOptions ServerOptions::parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(u"Tamlo's own backend: sign-in pages and the activity sync endpoints."_s);
    const QCommandLineOption listen(u"listen"_s, u"Address to listen on (default 127.0.0.1:8787)."_s, u"HOST:PORT"_s);
    const QCommandLineOption data(
        u"data"_s, u"Data folder, created 0700 (default $XDG_DATA_HOME/tamlo-server)."_s, u"DIR"_s);
    const QCommandLineOption database(u"database"_s,
        u"postgresql://user:password@host:port/database to use PostgreSQL; absent, SQLite in the data folder."_s,
        u"URL"_s);
    const QCommandLineOption publicUrl(
        u"public-url"_s, u"Origin of every page and link (default http:// and the listen address)."_s, u"URL"_s);
    const QCommandLineOption localSignIn(
        u"local-sign-in"_s, u"Allow sign-in by typing an address even on a non-loopback address."_s);
    const QCommandLineOption emailSignIn(
        u"email-sign-in"_s, u"Sign people in by e-mailed links even on a loopback address (behind a reverse proxy)."_s);
    const QCommandLineOption name(u"name"_s, u"The name for user add."_s, u"NAME"_s);
    const QCommandLineOption smtpConfig(u"smtp-config"_s,
        u"INI file with host, port, security, user, password and from for sending sign-in links; the flags below "
        "override it."_s,
        u"FILE"_s);
    const QCommandLineOption smtpHost(u"smtp-host"_s, u"SMTP server for sign-in links."_s, u"HOST"_s);
    const QCommandLineOption smtpPort(u"smtp-port"_s, u"SMTP port (default 587)."_s, u"PORT"_s);
    const QCommandLineOption smtpSecurity(
        u"smtp-security"_s, u"starttls (default), tls (implicit), or none (a local relay only)."_s, u"MODE"_s);
    const QCommandLineOption smtpUser(u"smtp-user"_s, u"SMTP user name."_s, u"USER"_s);
    const QCommandLineOption smtpPassword(
        u"smtp-password"_s, u"SMTP password (visible to other local users: prefer --smtp-config)."_s, u"PASSWORD"_s);
    const QCommandLineOption mailFrom(
        u"mail-from"_s, u"Sender of sign-in mails: an address, or a name and <address>."_s, u"ADDRESS"_s);
    parser.addOptions({listen, data, database, publicUrl, localSignIn, emailSignIn, name, smtpConfig, smtpHost,
        smtpPort, smtpSecurity, smtpUser, smtpPassword, mailFrom});
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(u"command"_s, u"An administration command, see below."_s, u"[command ...]"_s);

    if (!parser.parse(arguments)) {
        return {std::nullopt, parser.errorText() + u"\nTry --help."_s, 2};
    }
    if (parser.isSet(help)) {
        return {std::nullopt, parser.helpText() + commandsHelp, 0};
    }
    if (parser.isSet(version)) {
        return {std::nullopt,
            u"tamlo-server %1 (build %2)"_s.arg(
                QString::fromLatin1(BuildInfo::shortVersion), QString::fromLatin1(BuildInfo::buildNumber)),
            0};
    }
    ServerOptions options;
    if (parser.isSet(listen) && !parseListen(parser.value(listen), options)) {
        return {std::nullopt,
            u"--listen wants HOST:PORT with an IP address or localhost, got \"%1\"."_s.arg(parser.value(listen)), 2};
    }
    options.dataDir = parser.isSet(data) ? parser.value(data) : defaultDataDir();
    options.databaseUrl = parser.value(database);
    if (!options.databaseUrl.isEmpty()) {
        const QString scheme = QUrl(options.databaseUrl).scheme();
        if (scheme != u"postgresql"_s && scheme != u"postgres"_s) {
            return {std::nullopt, u"--database wants a postgresql:// URL; leave it out to use SQLite."_s, 2};
        }
    }
    if (parser.isSet(publicUrl)) {
        const QUrl url(parser.value(publicUrl), QUrl::StrictMode);
        if (!url.isValid() || (url.scheme() != u"http"_s && url.scheme() != u"https"_s) || url.host().isEmpty()) {
            return {std::nullopt,
                u"--public-url wants an http:// or https:// origin, got \"%1\"."_s.arg(parser.value(publicUrl)), 2};
        }
        options.publicUrl = url;
    }
    options.localSignInFlag = parser.isSet(localSignIn);
    options.emailSignInFlag = parser.isSet(emailSignIn);
    if (options.localSignInFlag && options.emailSignInFlag) {
        return {std::nullopt, u"--local-sign-in and --email-sign-in exclude each other."_s, 2};
    }
    if (parser.isSet(name)) {
        options.name = parser.value(name);
    }
    options.command = parser.positionalArguments();

    QString security = u"starttls"_s;
    QString port;
    QString from;
    if (parser.isSet(smtpConfig)) {
        const QString file = parser.value(smtpConfig);
        if (!QFileInfo(file).isReadable()) {
            return {std::nullopt, u"--smtp-config: cannot read \"%1\"."_s.arg(file), 2};
        }
        const QSettings config(file, QSettings::IniFormat);
        options.smtp.host = config.value(u"host"_s).toString();
        port = config.value(u"port"_s).toString();
        security = config.value(u"security"_s, security).toString();
        options.smtp.user = config.value(u"user"_s).toString();
        options.smtp.password = config.value(u"password"_s).toString();
        // An unquoted comma makes a list of the value; the sender is the whole line.
        from = config.value(u"from"_s).toStringList().join(u", "_s);
    }
    if (parser.isSet(smtpHost)) {
        options.smtp.host = parser.value(smtpHost);
    }
    if (parser.isSet(smtpPort)) {
        port = parser.value(smtpPort);
    }
    if (parser.isSet(smtpSecurity)) {
        security = parser.value(smtpSecurity);
    }
    if (parser.isSet(smtpUser)) {
        options.smtp.user = parser.value(smtpUser);
    }
    if (parser.isSet(smtpPassword)) {
        options.smtp.password = parser.value(smtpPassword);
    }
    if (parser.isSet(mailFrom)) {
        from = parser.value(mailFrom);
    }
    if (!from.isEmpty()) {
        const std::optional<Mailbox> sender = Mailbox::parse(from);
        if (!sender) {
            return {std::nullopt,
                u"The sender of sign-in mails must be an address like tamlo@example.org or "
                "Tamlo <tamlo@example.org>, got \"%1\"."_s.arg(from),
                2};
        }
        options.smtp.from = *sender;
    }
    if (!port.isEmpty()) {
        bool ok = false;
        const uint value = port.toUInt(&ok);
        if (!ok || value == 0 || value > 65535) {
            return {std::nullopt, u"The SMTP port must be a number from 1 to 65535, got \"%1\"."_s.arg(port), 2};
        }
        options.smtp.port = static_cast<quint16>(value);
    }
    const std::optional<SmtpSettings::Security> mode = SmtpSettings::parseSecurity(security);
    if (!mode) {
        return {std::nullopt, u"The SMTP security must be starttls, tls or none, got \"%1\"."_s.arg(security), 2};
    }
    options.smtp.security = *mode;
    return {options, QString(), 0};
}
