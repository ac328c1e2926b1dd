#include "lookup/HttpCli.h"

#include "lookup/Ntlm.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostInfo>
#include <QIODevice>
#include <QLocale>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <utility>

namespace
{

constexpr int kStatusBadRequest = 400;
constexpr int kStatusConnectionFailed = 404;
constexpr int kStatusTimeout = 408;
constexpr int kStatusTooLarge = 413;
constexpr int kStatusNotImplemented = 501;

const char kAborted[] = "Connection aborted on request";

// The parts of "protocol://user:password@host:port/path?query".
struct UrlParts {
    QString protocol;
    QString user;
    QString password;
    QString host;
    QString port;
    QString path;
};

// Splits "host", "host:port" or "[v6]:port" into its two parts.
void SplitHostPort(const QString &authority, QString &host, QString &port)
{
    if (authority.startsWith(QLatin1Char('['))) {
        const qsizetype close = authority.indexOf(QLatin1Char(']'));
        if (close > 0) {
            host = authority.left(close + 1);
            const QString rest = authority.mid(close + 1);
            port = rest.startsWith(QLatin1Char(':')) ? rest.mid(1) : QString();
            return;
        }
    }
    const qsizetype colon = authority.lastIndexOf(QLatin1Char(':'));
    host = colon < 0 ? authority : authority.left(colon);
    port = colon < 0 ? QString() : authority.mid(colon + 1);
}

UrlParts ParseUrl(const QString &url)
{
    UrlParts parts;
    QString rest = url.trimmed();
    const qsizetype scheme = rest.indexOf(QLatin1String("://"));
    if (scheme > 0 && !rest.left(scheme).contains(QLatin1Char('/'))) {
        parts.protocol = rest.left(scheme);
        rest = rest.mid(scheme + 3);
    }
    qsizetype end = 0;
    while (end < rest.size() && rest[end] != QLatin1Char('/') && rest[end] != QLatin1Char('?') &&
           rest[end] != QLatin1Char('#'))
        ++end;
    QString authority = rest.left(end);
    parts.path = rest.mid(end);
    // The fragment names a place in the document for the reader; it never goes to the server.
    const qsizetype hash = parts.path.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        parts.path.truncate(hash);
    if (!parts.path.startsWith(QLatin1Char('/')))
        parts.path.prepend(QLatin1Char('/'));

    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) {
        const QString userInfo = authority.left(at);
        authority = authority.mid(at + 1);
        const qsizetype colon = userInfo.indexOf(QLatin1Char(':'));
        parts.user = colon < 0 ? userInfo : userInfo.left(colon);
        parts.password = colon < 0 ? QString() : userInfo.mid(colon + 1);
    }
    SplitHostPort(authority, parts.host, parts.port);
    return parts;
}

// A port number 1..65535, or 0 when the text is not one.
quint16 PortNumber(const QString &text)
{
    bool ok = false;
    const uint port = text.trimmed().toUInt(&ok);
    return ok && port > 0 && port <= 65535 ? quint16(port) : 0;
}

bool IsHttps(const QString &protocol)
{
    return protocol.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

// The port a URL's port text names, the scheme's own when it names none.
quint16 EffectivePort(const QString &protocol, const QString &portText)
{
    return portText.isEmpty() ? (IsHttps(protocol) ? 443 : 80) : PortNumber(portText);
}

// A control character (a CR or LF above all) would end the request line or add a header line of the
// server's choosing.
bool HasControlCharacter(const QString &text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

QString Unbracketed(const QString &host)
{
    return host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')) ? host.mid(1, host.size() - 2)
                                                                                : host;
}

// The system's number for a socket failure, as the error text's "(Error #n)" shows it.
int SocketErrorNumber(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return ECONNREFUSED;
    case QAbstractSocket::RemoteHostClosedError:
        return ECONNRESET;
    case QAbstractSocket::HostNotFoundError:
        return EHOSTUNREACH;
    case QAbstractSocket::SocketAccessError:
        return EACCES;
    case QAbstractSocket::SocketResourceError:
        return EMFILE;
    case QAbstractSocket::SocketTimeoutError:
        return ETIMEDOUT;
    case QAbstractSocket::NetworkError:
        return ENETUNREACH;
    case QAbstractSocket::AddressInUseError:
        return EADDRINUSE;
    case QAbstractSocket::SocketAddressNotAvailableError:
        return EADDRNOTAVAIL;
    default:
        return int(error);
    }
}

// The system's CAs are always trusted; QUARLE_CA_FILE adds those of a private mirror (or of a test). The
// variable is read at each connection, so that it holds from the next request on.
QSslConfiguration TlsConfiguration()
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    const QString caFile = qEnvironmentVariable("QUARLE_CA_FILE");
    if (caFile.isEmpty())
        return config;
    const QList<QSslCertificate> added = QSslCertificate::fromPath(caFile, QSsl::Pem);
    if (added.isEmpty()) {
        std::fprintf(stderr, "quarle: no certificates read from QUARLE_CA_FILE %s\n", qPrintable(caFile));
        return config;
    }
    // Setting the list explicitly ends the loading of the system's CAs on demand: they are named here,
    // read once (a few hundred milliseconds) for the life of the program.
    static const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
    config.setCaCertificates(config.caCertificates() + system + added);
    return config;
}

bool StartsWithWord(const QByteArray &value, const char *word)
{
    const QByteArray lower = value.toLower();
    return lower.startsWith(QByteArray(word).toLower());
}

} // namespace

EHttpException::EHttpException(int status, const QString &message)
    : Exception(message.toStdString()), status_(status), message_(message)
{
}

THttpCli::THttpCli(QObject *parent)
    : QObject(parent), idleTimer_(new QTimer(this)), deadlineTimer_(new QTimer(this))
{
    idleTimer_->setSingleShot(true);
    deadlineTimer_->setSingleShot(true);
    connect(deadlineTimer_, &QTimer::timeout, this, [this] {
        Fail(kStatusTimeout, QStringLiteral("Request timed out: not complete in the time allowed"));
    });
    connect(idleTimer_, &QTimer::timeout, this, [this] {
        Fail(kStatusTimeout, QStringLiteral("Request timed out: no answer from the server for %1 seconds")
                                 .arg(double(active_.timeout) / 1000.0));
    });
    // Closing the program while a request waits ends that request.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &THttpCli::Abort);
}

THttpCli::~THttpCli()
{
    if (lookupId_ >= 0)
        QHostInfo::abortHostLookup(lookupId_);
    if (loop_)
        loop_->quit();
}

void THttpCli::setRequestVer(const QString &value)
{
    if (value != QLatin1String("1.0") && value != QLatin1String("1.1"))
        throw EHttpException(0, QStringLiteral("Insupported HTTP version"));
    settings_.requestVer = value;
}

void THttpCli::Get()
{
    if (busy_)
        throw EHttpException(0, QStringLiteral("HTTP component %1 is busy").arg(objectName()));

    busy_ = true;
    finished_ = false;
    failed_ = false;
    errorStatus_ = 0;
    errorMessage_.clear();
    eventError_ = nullptr;
    statusCode_ = 0;
    serverStatus_ = 0;
    reasonPhrase_.clear();
    contentType_.clear();
    documentReceived_ = false;
    relocations_ = 0;
    serverAuth_ = proxyAuth_ = AuthStep::None;
    serverAuthLine_.clear();
    proxyAuthLine_.clear();
    proxyIsHttp10_ = false;
    retriedFresh_ = false;
    active_ = settings_;
    currentUrl_ = active_.url;
    user_ = active_.username;
    pass_ = active_.password;

    const UrlParts parts = ParseUrl(currentUrl_);
    if (!parts.user.isEmpty())
        user_ = parts.user;
    if (!parts.password.isEmpty())
        pass_ = parts.password;
    originTls_ = IsHttps(parts.protocol);
    originHost_ = parts.host;
    originPort_ = EffectivePort(parts.protocol, parts.port);
    leftOrigin_ = false;

    if (!active_.deadline.isForever())
        deadlineTimer_->start(int(std::clamp<qint64>(active_.deadline.remainingTime(), 0, INT_MAX)));
    StartRequest();
    if (!finished_) {
        QPointer<THttpCli> self(this);
        QEventLoop loop;
        loop_ = &loop;
        loop.exec();
        if (!self)
            throw EHttpException(kStatusConnectionFailed, QString::fromLatin1(kAborted));
        loop_ = nullptr;
        // The loop also ends when the application quits: the request cannot go on then.
        if (!finished_)
            Fail(kStatusConnectionFailed, QString::fromLatin1(kAborted));
    }
    busy_ = false;
    idleTimer_->stop();
    deadlineTimer_->stop();

    if (eventError_)
        std::rethrow_exception(std::exchange(eventError_, nullptr));
    if (failed_) {
        statusCode_ = errorStatus_;
        reasonPhrase_ = errorMessage_;
        throw EHttpException(errorStatus_, errorMessage_);
    }
}

void THttpCli::Abort()
{
    if (busy_ && !finished_)
        Fail(kStatusConnectionFailed, QString::fromLatin1(kAborted));
    else if (!busy_)
        DropConnection();
}

void THttpCli::StartRequest()
{
    if (HasControlCharacter(currentUrl_.trimmed())) {
        Fail(kStatusBadRequest, QStringLiteral("Invalid URL: control characters in it"));
        return;
    }
    const UrlParts parts = ParseUrl(currentUrl_);
    protocol_ = parts.protocol.isEmpty() ? QStringLiteral("http") : parts.protocol;
    host_ = parts.host;
    portText_ = parts.port;
    // A space would split the request line; a relocation may well hold one.
    path_ = QString(parts.path).replace(QLatin1Char(' '), QLatin1String("%20"));
    if (host_.contains(QLatin1Char(' ')) || portText_.contains(QLatin1Char(' '))) {
        Fail(kStatusBadRequest, QStringLiteral("Invalid URL: spaces in the host name"));
        return;
    }

    tls_ = IsHttps(protocol_);
    if (!tls_ && protocol_.compare(QLatin1String("http"), Qt::CaseInsensitive) != 0) {
        Fail(kStatusNotImplemented, QStringLiteral("Protocol \"%1\" not implemented").arg(protocol_));
        return;
    }
    targetPort_ = EffectivePort(protocol_, portText_);
    if (targetPort_ == 0) {
        Fail(kStatusConnectionFailed, QStringLiteral("Invalid port number \"%1\"").arg(portText_));
        return;
    }

    viaProxy_ = !active_.proxy.trimmed().isEmpty();
    if (viaProxy_) {
        QString text = active_.proxy.trimmed();
        const qsizetype scheme = text.indexOf(QLatin1String("://"));
        if (scheme >= 0)
            text = text.mid(scheme + 3);
        const qsizetype slash = text.indexOf(QLatin1Char('/'));
        if (slash >= 0)
            text.truncate(slash);
        const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
        if (at >= 0)
            text = text.mid(at + 1);
        QString proxyHost;
        QString proxyPortText;
        SplitHostPort(text, proxyHost, proxyPortText);
        if (proxyPortText.isEmpty())
            proxyPortText = active_.proxyPort.trimmed();
        if (proxyPortText.isEmpty()) {
            Fail(kStatusConnectionFailed, QStringLiteral("No port given for the proxy %1").arg(proxyHost));
            return;
        }
        connectHost_ = proxyHost;
        connectPort_ = PortNumber(proxyPortText);
        if (connectPort_ == 0) {
            Fail(kStatusConnectionFailed,
                 QStringLiteral("Invalid proxy port number \"%1\"").arg(proxyPortText));
            return;
        }
    } else {
        connectHost_ = host_;
        connectPort_ = targetPort_;
    }

    // A plain proxy connection serves any http URL; a tunnel serves only the host it was opened to, and
    // never plain requests to the proxy.
    route_ = (tls_ ? QStringLiteral("https ") : QStringLiteral("http ")) + connectHost_.toLower() +
             QLatin1Char(':') + QString::number(connectPort_);
    if (tls_ && viaProxy_)
        route_ += QStringLiteral(" to %1:%2").arg(host_.toLower()).arg(targetPort_);
    const bool sameConnection =
        socket_ && socket_->state() == QAbstractSocket::ConnectedState && socketRoute_ == route_;
    if (sameConnection) {
        socketReused_ = true;
        SendOnConnection();
        return;
    }
    DropConnection();
    Resolve();
}

void THttpCli::Resolve()
{
    phase_ = Phase::Resolving;
    Progress();
    addresses_.clear();
    addressIndex_ = 0;
    lastConnectError_.clear();
    const QHostAddress literal(Unbracketed(connectHost_));
    if (!literal.isNull()) {
        addresses_.append(literal);
        ConnectNextAddress();
        return;
    }
    if (connectHost_.isEmpty()) {
        Fail(kStatusConnectionFailed, QStringLiteral("can't resolve hostname to IP address"));
        return;
    }
    lookupId_ = QHostInfo::lookupHost(connectHost_, this, [this](const QHostInfo &info) { HostFound(info); });
}

void THttpCli::HostFound(const QHostInfo &info)
{
    if (info.lookupId() != lookupId_ || phase_ != Phase::Resolving)
        return;
    lookupId_ = -1;
    Progress();
    addresses_ = info.addresses();
    if (info.error() != QHostInfo::NoError || addresses_.isEmpty()) {
        Fail(kStatusConnectionFailed, QStringLiteral("can't resolve hostname to IP address"));
        return;
    }
    ConnectNextAddress();
}

void THttpCli::ConnectNextAddress()
{
    if (addressIndex_ >= addresses_.size()) {
        Fail(kStatusConnectionFailed, lastConnectError_);
        return;
    }
    phase_ = Phase::Connecting;
    auto *socket = tls_ ? new QSslSocket(this) : new QTcpSocket(this);
    socket_ = socket;
    socketReused_ = false;
    if (auto *tls = qobject_cast<QSslSocket *>(socket)) {
        connect(tls, &QSslSocket::encrypted, this, [this, socket] {
            if (socket == socket_ && phase_ == Phase::Handshake)
                SendRequest(false);
        });
        // The handshake's own messages are the progress it makes.
        connect(tls, &QSslSocket::encryptedBytesWritten, this, [this, socket] {
            if (socket == socket_ && phase_ == Phase::Handshake)
                Progress();
        });
        // Never ignored: the socket ends the handshake after them, and HandshakeFailed reports them.
        connect(tls, &QSslSocket::sslErrors, this, [this, socket](const QList<QSslError> &errors) {
            if (socket != socket_)
                return;
            QStringList texts;
            for (const QSslError &error : errors)
                texts.append(error.errorString());
            tlsErrors_ = texts.join(QLatin1String("; "));
        });
    }
    connect(socket, &QTcpSocket::connected, this, [this, socket] { Connected(socket); });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { ReadyRead(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { SocketClosed(socket); });
    connect(socket, &QTcpSocket::errorOccurred, this,
            [this, socket](QAbstractSocket::SocketError error) { SocketError(socket, error); });
    const QHostAddress local(active_.localAddr);
    if (!local.isNull() && local != QHostAddress::AnyIPv4)
        socket->bind(local);
    socket->connectToHost(addresses_[addressIndex_], connectPort_);
    // A TLS socket reads the wire through a plain socket of its own, its child, and shows only what it
    // has decrypted: the server's handshake messages, and a record still arriving, never show as
    // readyRead. The plain socket's reads are the progress the server makes meanwhile.
    if (tls_)
        if (auto *wire = socket->findChild<QTcpSocket *>(QString(), Qt::FindDirectChildrenOnly))
            connect(wire, &QTcpSocket::readyRead, this, [this, socket] {
                if (socket == socket_)
                    Progress();
            });
}

void THttpCli::Connected(QTcpSocket *socket)
{
    if (socket != socket_ || phase_ != Phase::Connecting)
        return;
    socketRoute_ = route_;
    Progress();
    SendOnConnection();
}

// An https connection through a proxy asks for the tunnel first, then shakes hands inside it.
void THttpCli::SendOnConnection()
{
    const auto *tls = qobject_cast<QSslSocket *>(socket_);
    if (!tls || tls->isEncrypted())
        SendRequest(false);
    else if (viaProxy_)
        SendRequest(true);
    else
        StartEncryption();
}

void THttpCli::StartEncryption()
{
    auto *tls = qobject_cast<QSslSocket *>(socket_);
    phase_ = Phase::Handshake;
    askingTunnel_ = false;
    tlsErrors_.clear();
    Progress();
    tls->setSslConfiguration(TlsConfiguration());
    tls->setPeerVerifyName(Unbracketed(host_));
    tls->startClientEncryption();
}

void THttpCli::HandshakeFailed(QTcpSocket *socket)
{
    const QString why = tlsErrors_.isEmpty() ? socket->errorString() : tlsErrors_;
    std::fprintf(stderr, "quarle: TLS connection to %s refused: %s\n", qPrintable(host_), qPrintable(why));
    Fail(kStatusConnectionFailed, QStringLiteral("TLS connection to %1 failed: %2").arg(host_, why));
}

void THttpCli::SocketError(QTcpSocket *socket, QAbstractSocket::SocketError error)
{
    if (socket != socket_)
        return;
    if (phase_ == Phase::Handshake) {
        HandshakeFailed(socket);
    } else if (phase_ == Phase::Connecting) {
        lastConnectError_ =
            QStringLiteral("%1 (Error #%2)").arg(socket->errorString()).arg(SocketErrorNumber(error));
        DropConnection();
        ++addressIndex_;
        ConnectNextAddress();
    } else if (error == QAbstractSocket::RemoteHostClosedError) {
        SocketClosed(socket);
    } else if (phase_ == Phase::Waiting) {
        if (!RetryOnFreshConnection())
            Fail(kStatusConnectionFailed,
                 QStringLiteral("%1 (Error #%2)").arg(socket->errorString()).arg(SocketErrorNumber(error)));
    } else {
        DropConnection();
    }
}

void THttpCli::SocketClosed(QTcpSocket *socket)
{
    if (socket != socket_)
        return;
    if (phase_ == Phase::Handshake) {
        HandshakeFailed(socket);
        return;
    }
    if (phase_ != Phase::Waiting) {
        DropConnection();
        return;
    }
    inbox_ += socket->readAll();
    ProcessInbox();
    if (phase_ != Phase::Waiting || socket != socket_)
        return;
    parser_.ConnectionClosed();
    if (parser_.Complete()) {
        ResponseDone();
        return;
    }
    if (RetryOnFreshConnection())
        return;
    Fail(kStatusConnectionFailed, QStringLiteral("Connection closed before the response was complete"));
}

bool THttpCli::RetryOnFreshConnection()
{
    // A kept connection that the server closed just as the request went out: the server answered
    // nothing, so the request goes once more on a new connection.
    if (parser_.BytesSeen() != 0 || !socketReused_ || retriedFresh_)
        return false;
    retriedFresh_ = true;
    DropConnection();
    Resolve();
    return true;
}

void THttpCli::ReadyRead(QTcpSocket *socket)
{
    if (socket != socket_)
        return;
    if (phase_ != Phase::Waiting) {
        // Bytes on an idle connection belong to no request: the connection is out of step.
        DropConnection();
        return;
    }
    inbox_ += socket->readAll();
    Progress();
    ProcessInbox();
}

void THttpCli::SendRequest(bool tunnel)
{
    phase_ = Phase::Waiting;
    askingTunnel_ = tunnel;
    parser_ = HttpResponseParser(active_.requestVer.toLatin1());
    inbox_.clear();
    docOpen_ = false;
    bodySize_ = 0;
    documentReceived_ = false;
    Progress();
    socket_->write(tunnel ? BuildConnect() : BuildRequest());
}

// Inside a tunnel the request is the server's alone: origin form, and nothing meant for the proxy.
QByteArray THttpCli::BuildRequest() const
{
    const bool toProxy = viaProxy_ && !tls_;
    QByteArray target = path_.toLatin1();
    if (toProxy) {
        QString full = protocol_ + QLatin1String("://") + host_;
        if (!portText_.isEmpty())
            full += QLatin1Char(':') + portText_;
        target = (full + path_).toLatin1();
    }

    QByteArray request = "GET " + target + " HTTP/" + active_.requestVer.toLatin1() + "\r\n";
    const auto line = [&request](const char *name, const QString &value) {
        if (!value.isEmpty())
            request += name + value.toLatin1() + "\r\n";
    };
    line("From: ", active_.sender);
    line("Accept: ", active_.accept);
    line("Referer: ", active_.reference);
    line("Connection: ", active_.connection);
    line("Accept-Language: ", active_.acceptLanguage);
    line("User-Agent: ", active_.agent);
    QString hostLine = host_;
    if (!portText_.isEmpty() && portText_ != QLatin1String(tls_ ? "443" : "80"))
        hostLine += QLatin1Char(':') + portText_;
    request += "Host: " + hostLine.toLatin1() + "\r\n";
    if (active_.noCache)
        request += "Pragma: no-cache\r\n";
    if (toProxy)
        line("Proxy-Connection: ", ProxyConnectionValue());
    if (active_.modifiedSince.isValid())
        line("If-Modified-Since: ", QLocale::c().toString(active_.modifiedSince.toUTC(),
                                                          QStringLiteral("ddd, dd MMM yyyy hh:mm:ss")) +
                                        QLatin1String(" GMT"));
    if (!serverAuthLine_.isEmpty())
        request += "Authorization: " + serverAuthLine_ + "\r\n";
    if (!proxyAuthLine_.isEmpty() && toProxy)
        request += "Proxy-Authorization: " + proxyAuthLine_ + "\r\n";
    request += "\r\n";
    return request;
}

//   CONNECT musicbrainz.org:443 HTTP/1.1
//   Host: musicbrainz.org:443
QByteArray THttpCli::BuildConnect() const
{
    const QByteArray authority = (host_ + QLatin1Char(':') + QString::number(targetPort_)).toLatin1();
    QByteArray request = "CONNECT " + authority + " HTTP/" + active_.requestVer.toLatin1() + "\r\n";
    request += "Host: " + authority + "\r\n";
    if (!active_.agent.isEmpty())
        request += "User-Agent: " + active_.agent.toLatin1() + "\r\n";
    const QString proxyConnection = ProxyConnectionValue();
    if (!proxyConnection.isEmpty())
        request += "Proxy-Connection: " + proxyConnection.toLatin1() + "\r\n";
    if (!proxyAuthLine_.isEmpty())
        request += "Proxy-Authorization: " + proxyAuthLine_ + "\r\n";
    request += "\r\n";
    return request;
}

// An HTTP/1.0 proxy drops the connection after each answer unless asked not to, and the NTLM handshake
// only holds on one connection.
QString THttpCli::ProxyConnectionValue() const
{
    const bool ntlmWithProxy =
        proxyAuth_ == AuthStep::NtlmNegotiate || proxyAuth_ == AuthStep::NtlmAuthenticate;
    return ntlmWithProxy && proxyIsHttp10_ ? QStringLiteral("Keep-alive") : active_.proxyConnection;
}

void THttpCli::ProcessInbox()
{
    while (phase_ == Phase::Waiting && !inbox_.isEmpty()) {
        const bool headerBefore = parser_.HeaderComplete();
        QByteArray body;
        const qsizetype used = parser_.Feed(inbox_, body);
        inbox_.remove(0, used);
        if (parser_.Failed()) {
            Fail(kStatusConnectionFailed,
                 QStringLiteral("Invalid HTTP response: %1").arg(QString::fromLatin1(parser_.Error())));
            return;
        }
        if (!headerBefore && parser_.HeaderComplete()) {
            HeaderReceived();
            if (phase_ != Phase::Waiting)
                return;
        }
        if (!body.isEmpty()) {
            WriteBody(body);
            if (phase_ != Phase::Waiting)
                return;
        }
        if (parser_.Complete()) {
            ResponseDone();
            return;
        }
        if (used == 0)
            return;
    }
}

void THttpCli::HeaderReceived()
{
    statusCode_ = serverStatus_ = parser_.Status();
    reasonPhrase_ = QString::fromLatin1(parser_.Reason());
    contentType_ = QString::fromLatin1(parser_.ContentType());
    if (askingTunnel_ && parser_.HeaderLess()) {
        Fail(kStatusConnectionFailed,
             QStringLiteral("Invalid HTTP response: the proxy's answer has no header"));
        return;
    }
    // A 2xx answer to CONNECT has no body: the tunnel begins right after its header. Whatever else the
    // proxy says is its own page, never the document.
    if (askingTunnel_ && parser_.Status() / 100 == 2) {
        if (proxyAuth_ == AuthStep::NtlmAuthenticate) {
            proxyAuth_ = AuthStep::NtlmDone;
            proxyAuthLine_.clear();
        }
        StartEncryption();
        return;
    }
    if (!parser_.HasBody() || askingTunnel_)
        return;
    // A length past the limit is refused before any of it is downloaded.
    if (!parser_.Chunked() && parser_.ContentLength() > active_.maxDocumentSize) {
        Fail(kStatusTooLarge, QStringLiteral("Document larger than %1 bytes").arg(active_.maxDocumentSize));
        return;
    }
    docOpen_ = true;
    documentReceived_ = true;
    Fire(OnDocBegin);
}

void THttpCli::WriteBody(const QByteArray &body)
{
    bodySize_ += body.size();
    if (bodySize_ > active_.maxDocumentSize) {
        Fail(kStatusTooLarge, QStringLiteral("Document larger than %1 bytes").arg(active_.maxDocumentSize));
        return;
    }
    if (!askingTunnel_ && rcvdStream_ && rcvdStream_->write(body) != body.size())
        Fail(kStatusConnectionFailed,
             QStringLiteral("Error writing the document: %1").arg(rcvdStream_->errorString()));
}

void THttpCli::ResponseDone()
{
    phase_ = Phase::Idle;
    statusCode_ = parser_.Status();
    reasonPhrase_ = QString::fromLatin1(parser_.Reason());
    contentType_ = QString::fromLatin1(parser_.ContentType());
    if (docOpen_) {
        docOpen_ = false;
        Fire(OnDocEnd);
        if (finished_)
            return;
    }
    const bool keep = parser_.KeepAlive() && inbox_.isEmpty() && socket_ &&
                      socket_->state() == QAbstractSocket::ConnectedState;
    if (!keep)
        DropConnection();
    if (statusCode_ == 407)
        proxyIsHttp10_ = parser_.Version() == "1.0";

    // A finished NTLM handshake has authenticated the connection; the message is not sent again.
    if (serverAuth_ == AuthStep::NtlmAuthenticate && statusCode_ != 401) {
        serverAuth_ = AuthStep::NtlmDone;
        serverAuthLine_.clear();
    }
    if (proxyAuth_ == AuthStep::NtlmAuthenticate && statusCode_ != 407) {
        proxyAuth_ = AuthStep::NtlmDone;
        proxyAuthLine_.clear();
    }

    // A refused tunnel fails; its 401 or relocation is the proxy's and gets nothing from the server's side.
    if (askingTunnel_) {
        if (statusCode_ == 407 && AnswerChallenge(true)) {
            retriedFresh_ = false;
            StartRequest();
        } else {
            Fail(statusCode_, reasonPhrase_);
        }
        return;
    }

    const QByteArray location = parser_.Value("location").trimmed();
    if (active_.followRelocation && !location.isEmpty()) {
        // Past the last relocation allowed, the relocation answer itself is the result.
        if (++relocations_ <= active_.locationChangeMaxCount)
            Relocate(QString::fromLatin1(location));
        else
            Finish();
        return;
    }
    // The user and password are the proxy page's: a 401 is answered only for the host the request was
    // sent to, never once a relocation has taken it elsewhere; a 407 only for a proxy this client goes
    // through.
    if ((statusCode_ == 401 && !leftOrigin_ && AnswerChallenge(false)) ||
        (statusCode_ == 407 && viaProxy_ && AnswerChallenge(true))) {
        retriedFresh_ = false;
        StartRequest();
        return;
    }
    if (statusCode_ >= 400 && statusCode_ != 401 && statusCode_ != 407) {
        Fail(statusCode_, reasonPhrase_);
        return;
    }
    Finish();
}

void THttpCli::Relocate(const QString &location)
{
    QString next;
    if (location.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
        location.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        next = location;
    } else {
        QString origin = protocol_ + QLatin1String("://") + host_;
        if (!portText_.isEmpty())
            origin += QLatin1Char(':') + portText_;
        if (location.startsWith(QLatin1Char('/'))) {
            next = origin + location;
        } else {
            // left() of -1 (no query) keeps the whole path.
            QString directory = path_.left(path_.indexOf(QLatin1Char('?')));
            directory.truncate(directory.lastIndexOf(QLatin1Char('/')) + 1);
            next = origin + directory + location;
        }
    }

    // What came over TLS may not send the request on in the clear.
    const UrlParts parts = ParseUrl(next);
    const bool nextTls = IsHttps(parts.protocol);
    if (tls_ && !nextTls) {
        Fail(kStatusConnectionFailed, QStringLiteral("Relocation from https to http refused"));
        return;
    }
    // Credentials answered to one server's challenge are not offered to another one.
    if (parts.host.compare(host_, Qt::CaseInsensitive) != 0 || parts.port != portText_ || nextTls != tls_) {
        serverAuth_ = AuthStep::None;
        serverAuthLine_.clear();
    }
    if (parts.host.compare(originHost_, Qt::CaseInsensitive) != 0 ||
        EffectivePort(parts.protocol, parts.port) != originPort_ || nextTls != originTls_)
        leftOrigin_ = true;
    currentUrl_ = next;
    retriedFresh_ = false;
    StartRequest();
}

bool THttpCli::AnswerChallenge(bool proxy)
{
    AuthStep &step = proxy ? proxyAuth_ : serverAuth_;
    QByteArray &authLine = proxy ? proxyAuthLine_ : serverAuthLine_;
    const QString user = proxy ? active_.proxyUsername : user_;
    const QString password = proxy ? active_.proxyPassword : pass_;

    QByteArray ntlm;
    bool offersNtlm = false;
    bool offersBasic = false;
    for (const QByteArray &value : parser_.Values(proxy ? "proxy-authenticate" : "www-authenticate")) {
        if (StartsWithWord(value, "NTLM")) {
            offersNtlm = true;
            if (ntlm.isEmpty())
                ntlm = value.mid(4).trimmed();
        } else if (StartsWithWord(value, "Basic")) {
            offersBasic = true;
        }
    }

    switch (step) {
    case AuthStep::None:
        if (offersNtlm && !user.isEmpty() && !password.isEmpty()) {
            step = AuthStep::NtlmNegotiate;
            authLine = "NTLM " + Ntlm::NegotiateMessage().toBase64();
            return true;
        }
        if (offersBasic && !user.isEmpty()) {
            step = AuthStep::Basic;
            // Latin-1 as ever; a name or password that Latin-1 cannot hold goes as UTF-8, not as "?".
            const QString pair = user + QLatin1Char(':') + password;
            const bool latin1 =
                std::all_of(pair.begin(), pair.end(), [](QChar c) { return c.unicode() < 0x100; });
            authLine = "Basic " + (latin1 ? pair.toLatin1() : pair.toUtf8()).toBase64();
            return true;
        }
        return false;
    case AuthStep::NtlmNegotiate: {
        const std::optional<Ntlm::Challenge> challenge = Ntlm::ParseChallenge(QByteArray::fromBase64(ntlm));
        if (!challenge)
            return false;
        step = AuthStep::NtlmAuthenticate;
        authLine = "NTLM " + Ntlm::Answer(*challenge, user, password).toBase64();
        return true;
    }
    default:
        return false;
    }
}

void THttpCli::Fire(const std::function<void(QObject *)> &event)
{
    if (!event)
        return;
    // Nothing may be thrown through the event loop: a handler's failure ends the request and is
    // raised again from Get().
    try {
        event(this);
    } catch (...) {
        eventError_ = std::current_exception();
        Fail(kStatusConnectionFailed, QString::fromLatin1(kAborted));
    }
}

void THttpCli::Progress()
{
    if (busy_ && !finished_)
        idleTimer_->start(active_.timeout);
}

void THttpCli::Fail(int status, const QString &message)
{
    if (!busy_ || finished_)
        return;
    failed_ = true;
    errorStatus_ = status;
    errorMessage_ = message;
    docOpen_ = false;
    DropConnection();
    Finish();
}

void THttpCli::Finish()
{
    phase_ = Phase::Idle;
    finished_ = true;
    idleTimer_->stop();
    deadlineTimer_->stop();
    if (loop_)
        loop_->quit();
}

void THttpCli::DropConnection()
{
    if (lookupId_ >= 0) {
        QHostInfo::abortHostLookup(lookupId_);
        lookupId_ = -1;
    }
    if (!socket_)
        return;
    QTcpSocket *socket = std::exchange(socket_, nullptr);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    inbox_.clear();
}
