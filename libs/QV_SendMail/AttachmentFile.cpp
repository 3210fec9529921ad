// Attachment files: path checks and a read that opens nothing but regular
// files.
#include "AttachmentFile.h"

#include "MailError.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::mail {

namespace {

// The path as a message shows it: a NUL becomes "\0".
std::string shownPath(const std::string &path) {
    std::string out;
    out.reserve(path.size());
    for (const char c : path)
        out += c == '\0' ? std::string("\\0") : std::string(1, c);
    return out;
}

// Closes the descriptor on every way out.
class TFileDescriptor {
public:
    explicit TFileDescriptor(int fd)
        : FFd(fd) {}
    ~TFileDescriptor() {
        if (FFd >= 0)
            ::close(FFd);
    }
    TFileDescriptor(const TFileDescriptor &) = delete;
    TFileDescriptor &operator=(const TFileDescriptor &) = delete;
    int get() const { return FFd; }

private:
    int FFd;
};

[[noreturn]] void refuseAsTooLarge(const std::string &path) {
    throw EMailError("the attachment '" + path + "' is larger than " +
                     std::to_string(cMaxAttachmentBytes / (1024 * 1024)) +
                     " MB, more than a mail can carry");
}

std::string readAll(int fd, const std::string &path) {
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            return bytes;
        if (n > 0 && bytes.size() + static_cast<std::size_t>(n) > cMaxAttachmentBytes)
            refuseAsTooLarge(path);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw EMailError("the attachment '" + path + "' cannot be read completely");
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

} // namespace

void checkAttachmentPath(const std::string &path) {
    if (path.find('\0') != std::string::npos)
        throw EMailError("the attachment '" + shownPath(path) +
                         "' holds a NUL character, which no file name can hold");
}

std::string readAttachmentFile(const std::string &path) {
    checkAttachmentPath(path);
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        throw EMailError("the attachment '" + path + "' does not exist");
    if (std::filesystem::is_directory(path, error))
        throw EMailError("the attachment '" + path + "' is a folder, not a file");
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a
    // writer. What was opened is judged by the descriptor, not by the name,
    // so a file swapped after the checks above is judged too.
    const TFileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0)
        throw EMailError("the attachment '" + path + "' cannot be read: " + std::strerror(errno));
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        throw EMailError("the attachment '" + path +
                         "' is not a regular file (a FIFO, device or socket) and is not read");
    // The size a regular file has now refuses it at once; reading still
    // counts, for a file that grows meanwhile.
    if (static_cast<std::uintmax_t>(status.st_size) > cMaxAttachmentBytes)
        refuseAsTooLarge(path);
    return readAll(file.get(), path);
}

} // namespace qv::mail
