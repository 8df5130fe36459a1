/*
 * Reads whole files, creates folders and replaces files whole. A write goes to a mkstemp file
 * beside the target, is synced and closed, then renamed over the target; on any failure that
 * temporary file is unlinked, so the path keeps either the old content or the new. Failures come
 * back as a POSIX-domain Error through an optional out-pointer, never as exceptions. moveAside
 * renames a file out of the way and ignores its own failure.
 */
#include "platform/foundation/Files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>

namespace platform::files {

namespace {
Error posixError(const std::string& what) {
    // errno is saved before strerror and the string building below, which may set it themselves.
    int e = errno;
    return Error{kPosixErrorDomain, e, what + ": " + std::strerror(e)};
}
}  // namespace

std::optional<std::string> readAll(const std::filesystem::path& path, Error* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = posixError("cannot read " + path.string());
        return std::nullopt;
    }
    std::ostringstream ss;
    // Copies the whole stream buffer in one step; an empty file gives an empty string, not
    // nullopt.
    ss << in.rdbuf();
    return ss.str();
}

bool createDirectories(const std::filesystem::path& dir, Error* error) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::error_code statError;  // the throwing form would escape on, e.g., a folder we may not search
    // A failure is forgiven when the folder exists afterwards, for instance made meanwhile by
    // another thread; the error_code form of is_directory keeps a stat failure from escaping as an
    // exception.
    if (ec && !std::filesystem::is_directory(dir, statError)) {
        if (error) *error = Error{kPosixErrorDomain, ec.value(), "cannot create " + dir.string() + ": " + ec.message()};
        return false;
    }
    return true;
}

bool writeAtomically(const std::filesystem::path& path, const std::string& bytes, Error* error) {
    if (path.has_parent_path() && !createDirectories(path.parent_path(), error)) return false;
    std::string tmpl = path.string() + ".XXXXXX";
    // mkstemp fills in the six X's in place, so tmpl then names the temporary file; it lies in the
    // target's folder, so the rename below stays on one filesystem.
    int fd = mkstemp(tmpl.data());  // created with mode 0600
    if (fd < 0) {
        if (error) *error = posixError("cannot create a temporary file for " + path.string());
        return false;
    }
    const char* p = bytes.data();
    size_t left = bytes.size();
    // write may take fewer bytes than asked, so this loops until all are written, retrying a call
    // cut short by a signal.
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (error) *error = posixError("cannot write " + path.string());
            ::close(fd);
            ::unlink(tmpl.c_str());
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // Syncing before the rename keeps the new name from pointing at data not yet on disk after a
    // crash; a failed close counts as a failed write.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        if (error) *error = posixError("cannot write " + path.string());
        ::unlink(tmpl.c_str());
        return false;
    }
    // On POSIX, rename replaces an existing target in one step.
    if (::rename(tmpl.c_str(), path.c_str()) != 0) {
        if (error) *error = posixError("cannot move into place " + path.string());
        ::unlink(tmpl.c_str());
        return false;
    }
    return true;
}

void moveAside(const std::filesystem::path& path) {
    auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
    // The error_code form swallows a failed rename: the file then simply stays where it was.
    std::error_code ec;
    std::filesystem::rename(path, path.string() + ".corrupt-" + std::to_string(stamp), ec);
}

}  // namespace platform::files
