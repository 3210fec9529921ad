// Reading the files a mail carries as attachments. Kept apart from the
// composer because it is the one place that touches the disk, and the checks
// here decide what the library will open at all.
#pragma once

#include <cstddef>
#include <string>

namespace qv::mail {

// The largest attachment the library reads. The file is held in memory with
// its Base64 form (a third larger) while the mail is sent, and common mail
// servers refuse whole messages well below this (10 to 50 MB).
inline constexpr std::size_t cMaxAttachmentBytes = std::size_t(100) * 1024 * 1024;

// Refuses a path holding a NUL character: the system would read the file the
// path names up to the NUL, which is another file than the one asked for.
void checkAttachmentPath(const std::string &path);

// The bytes of one attachment. Refuses, naming the path, a file that does not
// exist, a folder, and anything that is not a regular file (a FIFO, a device,
// a socket), which is never opened in a way that could block, and a file
// larger than cMaxAttachmentBytes (counted while reading).
std::string readAttachmentFile(const std::string &path);

} // namespace qv::mail
