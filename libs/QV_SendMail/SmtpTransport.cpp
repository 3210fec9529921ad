#include "SmtpTransport.h"

#include "MailAddress.h"
#include "MailEncoding.h"
#include "MailError.h"
#include "SmtpHello.h"
#include "SmtpRefusal.h"
#include "SmtpTrace.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <utility>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qv::mail {

namespace {

constexpr long cMaxSeconds = 3600;

long secondsFromEnvironment(const char *name, long fallback) {
    const char *text = std::getenv(name);
    if (!text || !*text)
        return fallback;
    long value = 0;
    const auto end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, value);
    if (error != std::errc() || stop != end || value < 1 || value > cMaxSeconds)
        throw EMailError(std::string("the environment variable ") + name + "='" + text +
                         "' is not a whole number of seconds from 1 to 3600");
    return value;
}

std::string bareHost(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    return lowerAscii(host);
}

// libcurl takes the EHLO name from the URL's path, URL-decoded.
std::string urlEncodedPath(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.') {
            out += c;
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            out += escaped;
        }
    }
    return out;
}

std::string smtpUrl(const TSmtpSettings &settings) {
    const std::string host = bareHost(settings.server);
    const bool ipv6 = host.find(':') != std::string::npos;
    return std::string(settings.port == 465 ? "smtps://" : "smtp://") +
           (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(settings.port) + "/" +
           urlEncodedPath(helloName(host, settings.port));
}

// "mail.example.org:587", "[::1]:2525".
std::string where(const TSmtpSettings &settings) {
    const std::string host = bareHost(settings.server);
    const bool ipv6 = host.find(':') != std::string::npos;
    return (ipv6 ? "[" + host + "]" : settings.server) + ":" + std::to_string(settings.port);
}

void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw EMailError("libcurl could not be initialised");
    });
}

struct TSlistDeleter {
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};
using TSlist = std::unique_ptr<curl_slist, TSlistDeleter>;

struct TTransfer;

// The connection libcurl keeps for the handle, as its socket callbacks see it.
struct TConnection {
    // The socket of the connection in use; CURL_SOCKET_BAD once closed.
    curl_socket_t socket = CURL_SOCKET_BAD;
    // The transfer libcurl runs now, for the close-socket callback.
    TTransfer *active = nullptr;
    // The SIZE of the server's EHLO reply on this connection.
    std::uint64_t sizeLimit = 0;
};

// What one transfer needs while libcurl runs it.
struct TTransfer {
    TTransfer(std::string_view bytes, TSmtpTrace watcher)
        : message(bytes)
        , trace(std::move(watcher)) {}

    std::string_view message;
    std::size_t offset = 0;
    TSmtpTrace trace;
    bool credentials = false;
    bool tlsRequired = false; // STARTTLS required, not implicit TLS
    std::string serverName;   // where(): for messages
    // The socket of the connection in use (from the socket callback).
    curl_socket_t *socket = nullptr;
    // Why the pre-request check stopped the transfer before MAIL FROM.
    std::string refusal;
};

std::size_t readMessage(char *buffer, std::size_t size, std::size_t count, void *user) {
    auto *transfer = static_cast<TTransfer *>(user);
    const std::size_t n = std::min(size * count, transfer->message.size() - transfer->offset);
    std::memcpy(buffer, transfer->message.data() + transfer->offset, n);
    transfer->offset += n;
    return n;
}

// Postfix, like most servers, leaves Nagle's algorithm on. Right after the
// TLS 1.3 handshake it sends a session ticket, then holds back its reply to
// our EHLO until that ticket is acknowledged, and the kernel delays that
// acknowledgement by some 40 ms, since we have nothing to send meanwhile.
// Asking for an immediate acknowledgement once the ticket is in lets the
// reply go at once.
void acknowledgeAtOnce(curl_socket_t socket) {
#ifdef TCP_QUICKACK
    const int on = 1;
    if (socket != CURL_SOCKET_BAD)
        setsockopt(socket, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
#else
    static_cast<void>(socket);
#endif
}

int onDebug(CURL *, curl_infotype type, char *data, std::size_t size, void *user) {
    auto *transfer = static_cast<TTransfer *>(user);
    auto &trace = transfer->trace;
    const std::string_view bytes(data, size);
    switch (type) {
    case CURLINFO_TEXT:
        trace.info(bytes);
        break;
    case CURLINFO_HEADER_OUT:
        trace.commandSent(bytes);
        break;
    case CURLINFO_HEADER_IN:
        trace.replyReceived(bytes);
        break;
    case CURLINFO_DATA_OUT:
        trace.messageBytesSent(size);
        break;
    case CURLINFO_SSL_DATA_IN:
        // A whole handshake message of type 4 (NewSessionTicket), not a
        // record header or a content-type byte: the ticket, however
        // libcurl's text names it.
        if (size > 4 && static_cast<unsigned char>(data[0]) == 4 && transfer->socket)
            acknowledgeAtOnce(*transfer->socket);
        break;
    default: // other TLS records and incoming data carry nothing a reader needs
        break;
    }
    return 0;
}

int onSocketOptions(void *user, curl_socket_t socket, curlsocktype) {
    static_cast<TConnection *>(user)->socket = socket;
    return CURL_SOCKOPT_OK;
}

std::size_t discardReply(char *, std::size_t size, std::size_t count, void *) {
    return size * count;
}

// libcurl would send a mail without AUTH when the server offers none, and
// the user would then read "Relay access denied" or the like rather than the
// cause. Empty when the session is fit for the mail.
std::string missingAuthentication(const TTransfer &transfer) {
    const TSmtpTrace &trace = transfer.trace;
    if (!transfer.credentials || !trace.greeted() || trace.authenticated())
        return {};
    return "the SMTP server " + transfer.serverName + " offers no authentication" +
           (trace.tlsStarted() ? " (no AUTH after STARTTLS)" : " (no AUTH)") +
           ", but an SMTP user name is set; the mail was not sent (leave the user name empty for "
           "a server that takes mail without a login)";
}

// Runs once the session is ready for MAIL FROM. A new connection with
// credentials is checked before the mail (the session check in send()); this
// catches one that libcurl opened on its own meanwhile. Stopping here drops
// the connection without QUIT, which is why it is only the second line.
int beforeMailFrom(void *user, char *, char *, int, int) {
    auto *transfer = static_cast<TTransfer *>(user);
    transfer->refusal = missingAuthentication(*transfer);
    return transfer->refusal.empty() ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
}

// The reply of the server to our QUIT on a plain connection, read briefly.
void quitInClear(curl_socket_t socket, TSmtpTrace &trace) {
    static constexpr std::string_view quit = "QUIT\r\n";
    if (send(socket, quit.data(), quit.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(quit.size()))
        return;
    trace.commandSent(quit);
    pollfd wait{socket, POLLIN, 0};
    char reply[512];
    if (poll(&wait, 1, 2000) == 1) {
        const ssize_t n = recv(socket, reply, sizeof reply, 0);
        if (n > 0)
            trace.replyReceived(std::string_view(reply, static_cast<std::size_t>(n)));
    }
}

// libcurl drops a connection that fails the TLS requirement without a word;
// while it is still plain SMTP, a QUIT ends the session as the protocol asks.
int onCloseSocket(void *user, curl_socket_t socket) {
    auto *connection = static_cast<TConnection *>(user);
    TTransfer *transfer = connection->active;
    if (transfer && transfer->tlsRequired && connection->socket == socket &&
        transfer->trace.helloAnswered() && !transfer->trace.tlsStarted() &&
        (transfer->trace.stage() == TSmtpStage::Hello ||
         transfer->trace.stage() == TSmtpStage::StartTls))
        quitInClear(socket, transfer->trace);
    if (connection->socket == socket)
        connection->socket = CURL_SOCKET_BAD;
    return close(socket);
}

void writeTraceLine(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
}

std::string withReply(const TSmtpTrace &trace, long responseCode) {
    if (!trace.lastReply().empty())
        return "; the server replied: " + trace.lastReply();
    if (responseCode > 0)
        return "; the server's reply code was " + std::to_string(responseCode);
    return {};
}

// libcurl's codes for a connection that broke, as a connection the server
// closed while we did not look shows itself.
bool connectionLost(CURLcode code) {
    return code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR || code == CURLE_GOT_NOTHING ||
           code == CURLE_WEIRD_SERVER_REPLY;
}

// RFC 5321 asks every server to take NOOP; one that refuses it as unknown
// has still shown what the session offers, and the mail may follow.
bool noopRefused(const TTransfer &session) {
    const long code = session.trace.lastReplyCode();
    return session.trace.lastCommand() == "NOOP" && code >= 500 && code <= 504;
}

// Whether the mail ran into the limit for the whole mail rather than one of
// the shorter ones. libcurl may stop a little before the full time by its
// own clock; the other limits are whole seconds, so half a second of slack
// cannot mistake one of them for this one unless both end together.
bool limitReached(std::chrono::steady_clock::time_point deadline) {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(500) >= deadline;
}

} // namespace

TSmtpTimeouts timeoutsFromEnvironment() {
    TSmtpTimeouts timeouts;
    timeouts.connectSeconds =
        secondsFromEnvironment("QV_SMTP_CONNECT_TIMEOUT", timeouts.connectSeconds);
    timeouts.replySeconds = secondsFromEnvironment("QV_SMTP_TIMEOUT", timeouts.replySeconds);
    timeouts.totalSeconds = secondsFromEnvironment("QV_SMTP_TOTAL_TIMEOUT", timeouts.totalSeconds);
    return timeouts;
}

bool tlsRequiredFromEnvironment() {
    const char *text = std::getenv("QV_SMTP_TLS");
    if (!text || !*text || std::strcmp(text, "auto") == 0)
        return false;
    if (std::strcmp(text, "required") == 0)
        return true;
    throw EMailError(std::string("the environment variable QV_SMTP_TLS='") + text +
                     "' is neither 'required' nor 'auto'");
}

bool isLoopbackHost(std::string_view host) {
    const std::string bare = bareHost(host);
    if (bare == "localhost" || bare == "localhost." || bare == "::1")
        return true;
    // 127.0.0.0/8 written as a dotted quad.
    if (bare.rfind("127.", 0) != 0)
        return false;
    int dots = 0;
    for (const char c : bare) {
        if (c == '.')
            ++dots;
        else if (c < '0' || c > '9')
            return false;
    }
    return dots == 3;
}

TTlsPolicy tlsPolicy(std::string_view host, std::int32_t port, bool hasCredentials,
                     bool tlsRequired) {
    if (port == 465)
        return TTlsPolicy::Implicit;
    if (tlsRequired)
        return TTlsPolicy::StartTlsRequired;
    return hasCredentials && !isLoopbackHost(host) ? TTlsPolicy::StartTlsRequired
                                                   : TTlsPolicy::StartTlsIfOffered;
}

void checkServer(const TSmtpSettings &settings) {
    if (settings.server.empty())
        throw EMailError("no SMTP server is set");
    checkOneLine(settings.server, "SMTP server name");
    checkOneLine(settings.userName, "SMTP user name");
    const std::string host = bareHost(settings.server);
    const bool ipv6 = host.find(':') != std::string::npos;
    for (const char c : host) {
        const bool fits = std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' ||
                          c == '-' || c == '_' || (ipv6 && c == ':');
        if (!fits)
            throw EMailError("the SMTP server name '" + settings.server +
                             "' is not a host name or IP address");
    }
    if (settings.port < 1 || settings.port > 65535)
        throw EMailError("the SMTP port " + std::to_string(settings.port) +
                         " is outside 1 to 65535");
}

// What a transfer asks of the server: a mail, or only a session ready for
// one (NOOP), so that what the server offers is known before MAIL FROM.
enum class TRequest { SessionCheck, Mail };

using TClock = std::chrono::steady_clock;

struct TSmtpTransport::TImpl {
    CURL *curl = nullptr;
    char errorText[CURL_ERROR_SIZE] = {};
    TConnection connection;

    ~TImpl() {
        if (curl)
            curl_easy_cleanup(curl);
    }

    template <class T> void set(CURLoption option, T value, const char *name) {
        if (curl_easy_setopt(curl, option, value) != CURLE_OK)
            throw EMailError(std::string("libcurl refused the option ") + name);
    }

    void configure(TRequest request, const TSmtpSettings &settings, const TSmtpTimeouts &timeouts,
                   TClock::time_point deadline, bool tlsRequired, curl_slist *recipients,
                   const std::string &from, TTransfer &transfer, bool freshConnection);
    CURLcode perform(TTransfer &transfer);
    // Whether the connection libcurl keeps is still open and quiet: a server
    // that closed it, or said 421 before closing, has left something to read.
    bool connectionLooksAlive() const;
    // Whether a transfer that failed on a reused connection before any byte
    // of the message went out deserves one more try on a new connection.
    bool closedBeforeData(CURLcode code, const TTransfer &transfer) const;
    // Ends the kept connection with QUIT: libcurl says goodbye to the
    // connections of a handle it cleans up.
    void closeConnection();
    std::string failure(CURLcode code, const TSmtpSettings &settings, const TSmtpTimeouts &timeouts,
                        bool totalLimitReached, bool tlsRequired, const TTransfer &transfer);
};

void TSmtpTransport::TImpl::configure(TRequest request, const TSmtpSettings &settings,
                                      const TSmtpTimeouts &timeouts, TClock::time_point deadline,
                                      bool tlsRequired, curl_slist *recipients,
                                      const std::string &from, TTransfer &transfer,
                                      bool freshConnection) {
    const bool credentials = !settings.userName.empty();
    set(CURLOPT_URL, smtpUrl(settings).c_str(), "URL");
    set(CURLOPT_FRESH_CONNECT, freshConnection ? 1L : 0L, "FRESH_CONNECT");
    set(CURLOPT_PROTOCOLS_STR, "smtp,smtps", "PROTOCOLS_STR");
    set(CURLOPT_NOSIGNAL, 1L, "NOSIGNAL");
    set(CURLOPT_ERRORBUFFER, errorText, "ERRORBUFFER");
    set(CURLOPT_CONNECTTIMEOUT, timeouts.connectSeconds, "CONNECTTIMEOUT");
    set(CURLOPT_SERVER_RESPONSE_TIMEOUT, timeouts.replySeconds, "SERVER_RESPONSE_TIMEOUT");
    // A transfer that stalls (no byte either way) ends after the same time.
    set(CURLOPT_LOW_SPEED_LIMIT, 1L, "LOW_SPEED_LIMIT");
    set(CURLOPT_LOW_SPEED_TIME, timeouts.replySeconds, "LOW_SPEED_TIME");
    // What is left of the time for the whole mail, the session check included.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now());
    set(CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<std::int64_t>(left.count(), 1)),
        "TIMEOUT_MS");

    const TTlsPolicy policy = tlsPolicy(settings.server, settings.port, credentials, tlsRequired);
    switch (policy) {
    case TTlsPolicy::Implicit:
        break;
    case TTlsPolicy::StartTlsIfOffered:
        set(CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY), "USE_SSL");
        break;
    case TTlsPolicy::StartTlsRequired:
        set(CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL), "USE_SSL");
        break;
    }
    transfer.credentials = credentials;
    transfer.tlsRequired = policy == TTlsPolicy::StartTlsRequired;
    transfer.serverName = where(settings);
    transfer.socket = &connection.socket;
    set(CURLOPT_SSL_VERIFYPEER, 1L, "SSL_VERIFYPEER");
    set(CURLOPT_SSL_VERIFYHOST, 2L, "SSL_VERIFYHOST");
    if (const char *caFile = std::getenv("QV_SMTP_CA_FILE"); caFile && *caFile) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(caFile, error))
            throw EMailError(std::string("the CA file named by QV_SMTP_CA_FILE, '") + caFile +
                             "', does not exist");
        // The file is the only trust anchor: without clearing the CA folder
        // libcurl was built with, the system store would still count.
        set(CURLOPT_CAINFO, caFile, "CAINFO");
        set(CURLOPT_CAPATH, static_cast<const char *>(nullptr), "CAPATH");
    }
    if (credentials) {
        set(CURLOPT_USERNAME, settings.userName.c_str(), "USERNAME");
        set(CURLOPT_PASSWORD, settings.password.c_str(), "PASSWORD");
    }

    if (request == TRequest::SessionCheck) {
        // NOOP with no body: libcurl connects, greets, starts TLS and
        // authenticates as for a mail, and keeps the connection for it.
        set(CURLOPT_CUSTOMREQUEST, "NOOP", "CUSTOMREQUEST");
        set(CURLOPT_NOBODY, 1L, "NOBODY");
        set(CURLOPT_WRITEFUNCTION, discardReply, "WRITEFUNCTION");
    } else {
        set(CURLOPT_MAIL_FROM, ("<" + from + ">").c_str(), "MAIL_FROM");
        set(CURLOPT_MAIL_RCPT, recipients, "MAIL_RCPT");
        set(CURLOPT_UPLOAD, 1L, "UPLOAD");
        set(CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(transfer.message.size()),
            "INFILESIZE");
        set(CURLOPT_READFUNCTION, readMessage, "READFUNCTION");
        set(CURLOPT_READDATA, &transfer, "READDATA");
        set(CURLOPT_PREREQFUNCTION, beforeMailFrom, "PREREQFUNCTION");
        set(CURLOPT_PREREQDATA, &transfer, "PREREQDATA");
    }
    // The debug callback runs always: it tells which step failed and what the
    // server said; it prints only when a trace was asked for.
    set(CURLOPT_VERBOSE, 1L, "VERBOSE");
    set(CURLOPT_DEBUGFUNCTION, onDebug, "DEBUGFUNCTION");
    set(CURLOPT_DEBUGDATA, &transfer, "DEBUGDATA");
    set(CURLOPT_SOCKOPTFUNCTION, onSocketOptions, "SOCKOPTFUNCTION");
    set(CURLOPT_SOCKOPTDATA, &connection, "SOCKOPTDATA");
    set(CURLOPT_CLOSESOCKETFUNCTION, onCloseSocket, "CLOSESOCKETFUNCTION");
    set(CURLOPT_CLOSESOCKETDATA, &connection, "CLOSESOCKETDATA");
}

CURLcode TSmtpTransport::TImpl::perform(TTransfer &transfer) {
    connection.active = &transfer;
    transfer.trace.resumeSession(connection.sizeLimit);
    const CURLcode code = curl_easy_perform(curl);
    connection.active = nullptr;
    if (transfer.trace.helloAnswered())
        connection.sizeLimit = transfer.trace.sizeLimit();
    return code;
}

bool TSmtpTransport::TImpl::connectionLooksAlive() const {
    if (connection.socket == CURL_SOCKET_BAD)
        return false;
    pollfd state{connection.socket, POLLIN, 0};
    return poll(&state, 1, 0) == 0;
}

bool TSmtpTransport::TImpl::closedBeforeData(CURLcode code, const TTransfer &transfer) const {
    long newConnections = 1;
    curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &newConnections);
    // libcurl reports a refused MAIL or RCPT with the code of a broken
    // connection too; a refusal is the server's answer, not a closed
    // connection, and is not tried again.
    const long lastReply = transfer.trace.lastReplyCode();
    const bool closedMeanwhile = lastReply == 421 || (connectionLost(code) && lastReply < 400);
    // A reused connection starts at MAIL FROM: no byte of the message was
    // read means the server never said 354.
    return newConnections == 0 && closedMeanwhile && transfer.offset == 0;
}

void TSmtpTransport::TImpl::closeConnection() {
    curl_easy_cleanup(curl);
    curl = nullptr;
}

std::string TSmtpTransport::TImpl::failure(CURLcode code, const TSmtpSettings &settings,
                                           const TSmtpTimeouts &timeouts, bool totalLimitReached,
                                           bool tlsRequired, const TTransfer &transfer) {
    long responseCode = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &responseCode);
    const TSmtpTrace &trace = transfer.trace;
    const std::string server = "the SMTP server " + where(settings);
    const std::string detail = *errorText ? std::string(errorText) : curl_easy_strerror(code);
    const std::string reply = withReply(trace, responseCode);
    const bool dataStarted = transfer.offset > 0;
    const bool dataComplete = transfer.offset == transfer.message.size() && dataStarted;

    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return "cannot connect to " + server + ": the host name cannot be resolved";
    case CURLE_COULDNT_CONNECT:
        return "cannot connect to " + server + ": " + detail;
    case CURLE_PEER_FAILED_VERIFICATION:
        return "TLS with " + server + " failed: its certificate does not verify (" + detail + ")";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
        return "TLS with " + server + " failed: " + detail;
    case CURLE_USE_SSL_FAILED: {
        const std::string because =
            std::string(", and TLS is required because ") +
            (tlsRequired ? "QV_SMTP_TLS=required is set" : "a user name is set") +
            "; the mail was not sent";
        // The reply worth quoting is the one to STARTTLS; after EHLO the
        // last line is just the server's last extension.
        if (trace.stage() == TSmtpStage::StartTls)
            return server + " refused STARTTLS" + because + reply;
        return server + " does not offer STARTTLS" + because;
    }
    case CURLE_ABORTED_BY_CALLBACK:
        if (!transfer.refusal.empty())
            return transfer.refusal;
        break;
    case CURLE_LOGIN_DENIED:
        return server + " refused the authentication of user '" + settings.userName + "'" + reply;
    case CURLE_OPERATION_TIMEDOUT:
        if (totalLimitReached)
            return "sending through " + server + " did not end within the time limit of " +
                   std::to_string(timeouts.totalSeconds) + " s set by QV_SMTP_TOTAL_TIMEOUT (" +
                   (trace.lastCommand().empty() ? std::string("while the server greeted")
                                                : "after '" + trace.lastCommand() + "'") +
                   ")" + (dataComplete ? "; the server may have accepted the mail" : "") + reply;
        if (trace.stage() == TSmtpStage::Data && dataComplete)
            return "no reply from " + server + " within " + std::to_string(timeouts.replySeconds) +
                   " s after the mail was transferred; the server may have accepted the mail";
        if (!trace.connected())
            return "cannot connect to " + server + ": no connection within " +
                   std::to_string(timeouts.connectSeconds) + " s";
        if (trace.stage() == TSmtpStage::Connecting)
            return server + " accepted the connection but sent no greeting in time (" +
                   std::to_string(timeouts.connectSeconds) + " s to connect, " +
                   std::to_string(timeouts.replySeconds) + " s per reply)";
        return server + " did not answer in time (after '" + trace.lastCommand() +
               "'; timeouts: " + std::to_string(timeouts.connectSeconds) + " s to connect, " +
               std::to_string(timeouts.replySeconds) + " s per reply)" + reply;
    default:
        break;
    }

    const long replyCode = trace.lastReplyCode() > 0 ? trace.lastReplyCode() : responseCode;
    const bool refused = replyCode >= 400;
    if (refused && trace.stage() >= TSmtpStage::Hello) {
        const std::string objected =
            objection(trace, replyCode, transfer.message.size(), transfer.credentials);
        if (!objected.empty())
            return server + objected + reply;
    }
    switch (trace.stage()) {
    case TSmtpStage::Connecting:
    case TSmtpStage::Greeting:
        return refused ? server + " refused the connection" + reply
                       : "cannot talk to " + server + ": " + detail + reply;
    case TSmtpStage::Hello:
        return server + " refused the greeting (EHLO/HELO)" + reply;
    case TSmtpStage::StartTls:
        return "TLS with " + server + " failed at STARTTLS: " + detail + reply;
    case TSmtpStage::Auth:
        return server + " refused the authentication of user '" + settings.userName + "'" + reply;
    case TSmtpStage::MailFrom:
        return server + " refused the sender address" + reply;
    case TSmtpStage::RcptTo:
        return server + " refused the recipient <" + trace.lastRecipient() + ">" + reply;
    case TSmtpStage::Data:
        if (!dataStarted)
            return server + " refused to take the message (DATA)" + reply;
        if (refused)
            return server + " refused the message after it was transferred" + reply;
        if (dataComplete)
            return "the connection to " + server +
                   " was closed after the message was transferred and before the server "
                   "confirmed it: " +
                   detail;
        return "the connection to " + server +
               " was closed while the message was transferred: " + detail;
    }
    return "sending the mail through " + server + " failed: " + detail + reply;
}

TSmtpTransport::TSmtpTransport()
    : FImpl(std::make_unique<TImpl>()) {}

TSmtpTransport::~TSmtpTransport() = default;

void TSmtpTransport::send(const TSmtpSettings &settings, const TComposedMail &mail, bool trace) {
    checkServer(settings);
    if (settings.userName.empty() && !settings.password.empty())
        throw EMailError("a SMTP password is set but no SMTP user name");
    const TSmtpTimeouts timeouts = timeoutsFromEnvironment();
    const bool tlsRequired = tlsRequiredFromEnvironment();
    initialiseCurlOnce();
    if (!FImpl->curl && !(FImpl->curl = curl_easy_init()))
        throw EMailError("libcurl could not create a transfer handle");

    TSlist recipients;
    for (const auto &address : mail.recipients) {
        curl_slist *grown = curl_slist_append(recipients.get(), ("<" + address + ">").c_str());
        if (!grown)
            throw EMailError("out of memory while listing the recipients");
        static_cast<void>(recipients.release());
        recipients.reset(grown);
    }
    const auto sink = trace ? std::function<void(std::string_view)>(writeTraceLine)
                            : std::function<void(std::string_view)>();
    const TClock::time_point deadline = TClock::now() + std::chrono::seconds(timeouts.totalSeconds);
    const auto fail = [&](CURLcode code, const TTransfer &transfer) {
        return EMailError(transfer.trace.redacted(FImpl->failure(
            code, settings, timeouts, limitReached(deadline), tlsRequired, transfer)));
    };
    const auto run = [&](TRequest request, TTransfer &transfer, bool freshConnection) {
        FImpl->errorText[0] = '\0';
        // A reset keeps the handle's connection cache, which is what lets
        // the next transfer reuse the connection.
        curl_easy_reset(FImpl->curl);
        FImpl->configure(request, settings, timeouts, deadline, tlsRequired, recipients.get(),
                         mail.envelopeFrom, transfer, freshConnection);
        return FImpl->perform(transfer);
    };
    const auto again = [&] {
        if (sink)
            sink("* the reused connection was closed by the server; sending again on a new "
                 "connection");
    };
    // A reused connection may have been closed by the server meanwhile (an
    // idle timeout: 421, or just gone). Before DATA nothing of the mail has
    // gone out, so it goes once more on a new connection; once DATA began,
    // never, so that no mail arrives twice.
    for (int attempt = 0;; ++attempt) {
        const bool fresh = attempt > 0;
        // With credentials, a new session is checked before the mail: one
        // that came without AUTH ends with QUIT, and the mail stays here.
        const bool check = !settings.userName.empty() && (fresh || !FImpl->connectionLooksAlive());
        if (check) {
            TTransfer session({}, TSmtpTrace(settings.password, sink));
            const CURLcode code = run(TRequest::SessionCheck, session, fresh);
            const bool failed = code != CURLE_OK && !noopRefused(session);
            if (failed && attempt == 0 && FImpl->closedBeforeData(code, session)) {
                again();
                continue;
            }
            if (failed)
                throw fail(code, session);
            if (const std::string refusal = missingAuthentication(session); !refusal.empty()) {
                // libcurl's goodbye on cleanup does not pass the trace.
                if (sink)
                    sink("* no AUTH offered: the session ends with QUIT, the mail is not sent");
                FImpl->closeConnection();
                throw EMailError(refusal);
            }
        }
        TTransfer transfer(mail.bytes, TSmtpTrace(settings.password, sink));
        const CURLcode code = run(TRequest::Mail, transfer, fresh && !check);
        if (code == CURLE_OK)
            return;
        if (attempt == 0 && FImpl->closedBeforeData(code, transfer)) {
            again();
            continue;
        }
        throw fail(code, transfer);
    }
}

} // namespace qv::mail
