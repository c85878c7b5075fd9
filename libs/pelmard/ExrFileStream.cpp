/*
 * Passes OpenEXR's writes, tells and seeks to a buffered C file; a failure in one of them sets
 * m_failed before throwing, and close(), called after the last write, folds that flag into its
 * result.
 */
#include "ExrFileStream.h"

#include <Iex.h>

#include <sys/types.h>

namespace Pelmard {

ExrFileStream::ExrFileStream(const char* path)
    : Imf::OStream(path)
{
    // "e": the descriptor is not inherited by programs started meanwhile.
    m_file = std::fopen(path, "wbe");
    if (m_file)
        std::setvbuf(m_file, nullptr, _IOFBF, 1 << 16);
}

ExrFileStream::~ExrFileStream()
{
    if (m_file)
        std::fclose(m_file);
}

void ExrFileStream::write(const char c[], int n)
{
    // The order matters: a negative n is rejected before the cast would turn it into a huge size,
    // and after one failure nothing more is written.
    if (!m_file || m_failed || n < 0 || std::fwrite(c, 1, static_cast<std::size_t>(n), m_file) != static_cast<std::size_t>(n)) {
        m_failed = true;
        throw Iex::IoExc("cannot write the OpenEXR file");
    }
}

std::uint64_t ExrFileStream::tellp()
{
    const off_t pos = m_file ? ftello(m_file) : -1;
    if (pos < 0) {
        m_failed = true;
        throw Iex::IoExc("cannot tell the position in the OpenEXR file");
    }
    return static_cast<std::uint64_t>(pos);
}

void ExrFileStream::seekp(std::uint64_t pos)
{
    if (!m_file || fseeko(m_file, static_cast<off_t>(pos), SEEK_SET) != 0) {
        m_failed = true;
        throw Iex::IoExc("cannot seek in the OpenEXR file");
    }
}

bool ExrFileStream::close()
{
    if (!m_file)
        return false;
    bool ok = !m_failed && std::fflush(m_file) == 0 && !std::ferror(m_file);
    // fclose stands first so that it runs even when ok is already false.
    ok = std::fclose(m_file) == 0 && ok;
    // Keeps the destructor from closing the file twice.
    m_file = nullptr;
    return ok;
}

} // namespace Pelmard
