#include "SmtpTransport.h"

#include "MailAddress.h"
#include "MailError.h"
#include "SmtpTrace.h"

#include <curl/curl.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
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

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string bareHost(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    return lowerAscii(host);
}

// The EHLO argument: this machine's name when it is a plain host name.
std::string helloDomain() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || !*name)
        return "localhost";
    for (const char *p = name; *p; ++p)
        if (!std::isalnum(static_cast<unsigned char>(*p)) && *p != '-' && *p != '.')
            return "localhost";
    return name;
}

std::string smtpUrl(const TSmtpSettings &settings) {
    const std::string host = bareHost(settings.server);
    const bool ipv6 = host.find(':') != std::string::npos;
    return std::string(settings.port == 465 ? "smtps://" : "smtp://") +
           (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(settings.port) + "/" +
           helloDomain();
}

std::string where(const TSmtpSettings &settings) {
    return settings.server + ":" + std::to_string(settings.port);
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

// What one transfer needs while libcurl runs it.
struct TTransfer {
    std::string_view message;
    std::size_t offset = 0;
    TSmtpTrace trace;
};

std::size_t readMessage(char *buffer, std::size_t size, std::size_t count, void *user) {
    auto *transfer = static_cast<TTransfer *>(user);
    const std::size_t n = std::min(size * count, transfer->message.size() - transfer->offset);
    std::memcpy(buffer, transfer->message.data() + transfer->offset, n);
    transfer->offset += n;
    return n;
}

int onDebug(CURL *, curl_infotype type, char *data, std::size_t size, void *user) {
    auto &trace = static_cast<TTransfer *>(user)->trace;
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
    default: // TLS records and incoming data carry nothing a reader needs
        break;
    }
    return 0;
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

struct TSmtpTransport::TImpl {
    CURL *curl = nullptr;
    char errorText[CURL_ERROR_SIZE] = {};

    ~TImpl() {
        if (curl)
            curl_easy_cleanup(curl);
    }

    template <class T> void set(CURLoption option, T value, const char *name) {
        if (curl_easy_setopt(curl, option, value) != CURLE_OK)
            throw EMailError(std::string("libcurl refused the option ") + name);
    }

    void configure(const TSmtpSettings &settings, const TSmtpTimeouts &timeouts, bool tlsRequired,
                   curl_slist *recipients, const std::string &from, TTransfer &transfer);
    // Whether the transfer ran into the limit for the whole mail rather than
    // one of the shorter ones. libcurl may stop a little before the full
    // time by its own clock; the other limits are whole seconds, so half a
    // second of slack cannot mistake one of them for this one unless both
    // end together.
    bool totalLimitReached(const TSmtpTimeouts &timeouts) const {
        constexpr curl_off_t cSlackMicroseconds = 500000;
        curl_off_t elapsedMicroseconds = 0;
        curl_easy_getinfo(curl, CURLINFO_TOTAL_TIME_T, &elapsedMicroseconds);
        return elapsedMicroseconds + cSlackMicroseconds >=
               curl_off_t{timeouts.totalSeconds} * 1000000;
    }
    std::string failure(CURLcode code, const TSmtpSettings &settings, const TSmtpTimeouts &timeouts,
                        bool tlsRequired, const TTransfer &transfer);
};

void TSmtpTransport::TImpl::configure(const TSmtpSettings &settings, const TSmtpTimeouts &timeouts,
                                      bool tlsRequired, curl_slist *recipients,
                                      const std::string &from, TTransfer &transfer) {
    const bool credentials = !settings.userName.empty();
    set(CURLOPT_URL, smtpUrl(settings).c_str(), "URL");
    set(CURLOPT_PROTOCOLS_STR, "smtp,smtps", "PROTOCOLS_STR");
    set(CURLOPT_NOSIGNAL, 1L, "NOSIGNAL");
    set(CURLOPT_ERRORBUFFER, errorText, "ERRORBUFFER");
    set(CURLOPT_CONNECTTIMEOUT, timeouts.connectSeconds, "CONNECTTIMEOUT");
    set(CURLOPT_SERVER_RESPONSE_TIMEOUT, timeouts.replySeconds, "SERVER_RESPONSE_TIMEOUT");
    // A transfer that stalls (no byte either way) ends after the same time.
    set(CURLOPT_LOW_SPEED_LIMIT, 1L, "LOW_SPEED_LIMIT");
    set(CURLOPT_LOW_SPEED_TIME, timeouts.replySeconds, "LOW_SPEED_TIME");
    set(CURLOPT_TIMEOUT, timeouts.totalSeconds, "TIMEOUT");

    switch (tlsPolicy(settings.server, settings.port, credentials, tlsRequired)) {
    case TTlsPolicy::Implicit:
        break;
    case TTlsPolicy::StartTlsIfOffered:
        set(CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY), "USE_SSL");
        break;
    case TTlsPolicy::StartTlsRequired:
        set(CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL), "USE_SSL");
        break;
    }
    set(CURLOPT_SSL_VERIFYPEER, 1L, "SSL_VERIFYPEER");
    set(CURLOPT_SSL_VERIFYHOST, 2L, "SSL_VERIFYHOST");
    if (const char *caFile = std::getenv("QV_SMTP_CA_FILE"); caFile && *caFile) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(caFile, error))
            throw EMailError(std::string("the CA file named by QV_SMTP_CA_FILE, '") + caFile +
                             "', does not exist");
        set(CURLOPT_CAINFO, caFile, "CAINFO");
    }
    if (credentials) {
        set(CURLOPT_USERNAME, settings.userName.c_str(), "USERNAME");
        set(CURLOPT_PASSWORD, settings.password.c_str(), "PASSWORD");
    }

    set(CURLOPT_MAIL_FROM, ("<" + from + ">").c_str(), "MAIL_FROM");
    set(CURLOPT_MAIL_RCPT, recipients, "MAIL_RCPT");
    set(CURLOPT_UPLOAD, 1L, "UPLOAD");
    set(CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(transfer.message.size()), "INFILESIZE");
    set(CURLOPT_READFUNCTION, readMessage, "READFUNCTION");
    set(CURLOPT_READDATA, &transfer, "READDATA");
    // The debug callback runs always: it tells which step failed and what the
    // server said; it prints only when a trace was asked for.
    set(CURLOPT_VERBOSE, 1L, "VERBOSE");
    set(CURLOPT_DEBUGFUNCTION, onDebug, "DEBUGFUNCTION");
    set(CURLOPT_DEBUGDATA, &transfer, "DEBUGDATA");
}

std::string TSmtpTransport::TImpl::failure(CURLcode code, const TSmtpSettings &settings,
                                           const TSmtpTimeouts &timeouts, bool tlsRequired,
                                           const TTransfer &transfer) {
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
    case CURLE_USE_SSL_FAILED:
        return server + " does not offer STARTTLS, and TLS is required because " +
               (tlsRequired ? "QV_SMTP_TLS=required is set" : "a user name is set") + reply;
    case CURLE_LOGIN_DENIED:
        return server + " refused the authentication of user '" + settings.userName + "'" + reply;
    case CURLE_OPERATION_TIMEDOUT:
        if (totalLimitReached(timeouts))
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
    // A reset keeps the handle's connection cache, which is what lets the
    // next mail reuse the connection.
    curl_easy_reset(FImpl->curl);
    FImpl->errorText[0] = '\0';

    TSlist recipients;
    for (const auto &address : mail.recipients) {
        curl_slist *grown = curl_slist_append(recipients.get(), ("<" + address + ">").c_str());
        if (!grown)
            throw EMailError("out of memory while listing the recipients");
        static_cast<void>(recipients.release());
        recipients.reset(grown);
    }
    TTransfer transfer{
        mail.bytes, 0,
        TSmtpTrace(settings.password, trace ? std::function<void(std::string_view)>(writeTraceLine)
                                            : std::function<void(std::string_view)>())};
    FImpl->configure(settings, timeouts, tlsRequired, recipients.get(), mail.envelopeFrom,
                     transfer);
    const CURLcode code = curl_easy_perform(FImpl->curl);
    if (code != CURLE_OK)
        throw EMailError(transfer.trace.redacted(
            FImpl->failure(code, settings, timeouts, tlsRequired, transfer)));
}

} // namespace qv::mail
