// Mails per second to a local SMTP sink on loopback, each with a 100 KB PDF
// attached: one mail object for all mails (one connection) against a new mail
// object, and so a new connection, per mail.
//   bench_mail [mails]   (default 200)
#include "QvBstr.h"
#include "QvComPtr.h"
#include "QvErrorSlot.h"
#include "uQV_Dll.h"
#include "uQV_SendMailIntf.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

namespace {

using TSetter = HRESULT (QV_CALL IQV_SendMail::*)(BSTR, IQV_SendMail **);

// Wraps one text setter call. `text` owns the string and must outlive the call, and `self` takes
// the interface pointer that the setter hands back through its second argument. The setter's
// HRESULT comes back as a bool.
bool set(IQV_SendMail *mail, TSetter setter, const std::u16string &value) {
    const TWideString text(value);
    TComPtr<IQV_SendMail> self;
    return Succeeded((mail->*setter)(text.get(), self.put()));
}

// Gives an empty pointer if the library cannot create the object, which the per-mail lambda in
// main tests before calling Exec. `attachment` is a file path; a line break is added to it here,
// so callers pass it bare.
TComPtr<IQV_SendMail> newMail(int port, const std::u16string &attachment) {
    TComPtr<IQV_SendMail> mail;
    if (Failed(QV_SendMailIntf(mail.put())))
        return {};
    TComPtr<IQV_SendMail> self;
    mail->SetSMTPPort(port, self.put());
    set(mail.get(), &IQV_SendMail::SetSMTPServer, u"127.0.0.1");
    set(mail.get(), &IQV_SendMail::SetFromName, u"Quorvane");
    set(mail.get(), &IQV_SendMail::SetFromAddress, u"bench@example.org");
    set(mail.get(), &IQV_SendMail::SetToAddresses, u"sink@example.com");
    set(mail.get(), &IQV_SendMail::SetSubject, u"Testmail an Müller");
    set(mail.get(), &IQV_SendMail::SetEmailBody,
        u"<html><body><p>Sehr geehrte Frau M&uuml;ller,</p><p>anbei der "
        u"Bericht.</p></body></html>\r\n");
    set(mail.get(), &IQV_SendMail::SetAttachments, attachment + u"\r\n");
    return mail;
}

// Runs `send` `count` times; prints and returns mails per second.
double measure(const char *name, int count, const std::function<bool()> &send) {
    // The clock starts before the first mail, so whatever the first send has to set up counts
    // towards the rate.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        // The first failure ends the run, and its partial time is dropped. The message numbers
        // mails from 1.
        if (!send()) {
            std::fprintf(stderr, "%s: mail %d failed: %s\n", name, i + 1,
                         QvUtf16ToUtf8(QvTakeErrorMessage()).c_str());
            // 0 marks a failed run, and main turns it into the exit code.
            return 0;
        }
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    // 200 mails in 0.5 s give 400 mails/s.
    const double rate = count / seconds.count();
    std::printf("%-34s %5d mails in %7.3f s = %8.1f mails/s\n", name, count, seconds.count(), rate);
    return rate;
}

} // namespace

int main(int argc, char **argv) {
    // atoi gives 0 for text that is no number, and max raises that to 1, so `count` is at least 1.
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    QTemporaryDir dir;
    QByteArray pdf("%PDF-1.4\n");
    // Only the header line is PDF; the rest is filler computed from each byte's position. The
    // first filler byte is at index 9: 9 * 131 = 1179, and 1179 % 251 = 175. The loop stops at
    // exactly 102400 bytes.
    while (pdf.size() < 100 * 1024)
        pdf += char(pdf.size() * 131 % 251);
    const QString pdfPath = dir.filePath(QStringLiteral("Mailing_0_Bench.pdf"));
    QFile file(pdfPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
        return 1;
    // Closing flushes the buffered bytes, so the attachment is complete on disk before a mail
    // object is given its path.
    file.close();

    QProcess sink;
    sink.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(QV_BENCH_SINK)});
    // The second wait holds until the sink has printed something, as its output is where the port
    // comes from.
    if (!sink.waitForStarted(10000) || !sink.waitForReadyRead(10000)) {
        std::fprintf(stderr, "the sink server did not start\n");
        return 1;
    }
    // Skips the first five characters of the sink's line and reads the rest as the port; toInt
    // gives 0 if that is no number.
    const int port = sink.readLine().trimmed().mid(5).toInt();
    const std::u16string attachment = pdfPath.toStdU16String();

    std::printf("QV_SendMail to a loopback sink, 100 KB PDF attached, %d mails each\n", count);
    const auto shared = newMail(port, attachment);
    const double reused = measure("one mail object (one connection)", count,
                                  [&] { return Succeeded(shared->Exec(true, false)); });
    // Creating, filling and releasing the mail object all happen inside the lambda, so they are
    // part of the measured time.
    const double fresh = measure("new mail object per mail", count, [&] {
        const auto mail = newMail(port, attachment);
        return mail && Succeeded(mail->Exec(true, false));
    });
    // Reuses `shared` after its real sends; only Exec's first argument differs from the first run.
    const double dry = measure("compose only (dry run)", count,
                               [&] { return Succeeded(shared->Exec(false, false)); });

    sink.terminate();
    sink.waitForFinished(5000);
    return reused > 0 && fresh > 0 && dry > 0 ? 0 : 1;
}
