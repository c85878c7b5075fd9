// patchtool: the maker's tool for update patches.
//
//   patchtool keygen <private-key-file>
//       makes an Ed25519 key pair; writes the private key (PEM, mode 0600,
//       never over an existing file) and prints the public key in base64,
//       the value for the build setting BRIVANE_UPDATE_PUBLIC_KEY.
//   patchtool build <output> <base-version> <version> <DUBB|ZBBB> <base-folder>
//                   [add <name> <file>]... [modify <name> <new-size> <chunk-list>]...
//       writes a patch file that turns <base-version> into <version>; its
//       records must write config/version.cfg naming <version>, and each
//       <name> must be one the updater accepts (relative, "/" between
//       folders, no "..", "." or empty folder, no backslash or ":"). The
//       base folder holds the program as <base-version> installs it: each
//       modify record gets the size and SHA-256 of its file before (from
//       the base folder and the records before it) and after. A chunk list
//       holds one chunk a line: "<signed move> <bytes in hex>"; blank lines
//       and lines beginning with "#" are skipped.
//   patchtool sign <private-key-file> <file>
//       writes the detached signature "<file>.sig" (of a patch or of
//       Special.sh): Ed25519 over the file's tagged SHA-256 digest.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "PatchBuilder.h"
#include "UpdateSigner.h"
#include "VersionFile.h"

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Through a temporary file renamed into place.
void writeFile(const std::string& path, const std::string& bytes)
{
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out)
            throw std::runtime_error("cannot write " + temp);
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        throw std::runtime_error("cannot rename " + temp + " to " + path);
    }
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::vector<PatchMaker::Chunk> readChunkList(const std::string& path)
{
    std::vector<PatchMaker::Chunk> chunks;
    std::istringstream lines(readFile(path));
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        std::istringstream words(line);
        std::string move, hex, extra;
        if (!(words >> move) || move[0] == '#')
            continue;
        words >> hex;
        if (words >> extra || hex.size() % 2 != 0)
            throw std::runtime_error(path + ":" + std::to_string(number) + ": expected <move> <hex bytes>");
        PatchMaker::Chunk chunk;
        std::size_t used = 0;
        const long long value = std::stoll(move, &used);
        if (used != move.size() || value < INT32_MIN || value > INT32_MAX)
            throw std::runtime_error(path + ":" + std::to_string(number) + ": bad move " + move);
        chunk.move = static_cast<std::int32_t>(value);
        for (std::size_t i = 0; i < hex.size(); i += 2) {
            const int hi = hexValue(hex[i]), lo = hexValue(hex[i + 1]);
            if (hi < 0 || lo < 0)
                throw std::runtime_error(path + ":" + std::to_string(number) + ": bad hex");
            chunk.bytes += static_cast<char>(hi * 16 + lo);
        }
        chunks.push_back(chunk);
    }
    return chunks;
}

int keygen(const std::string& privatePath)
{
    const PatchMaker::KeyPair pair = PatchMaker::generateKeyPair();
    const int fd = ::open(privatePath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot create " + privatePath + ": " + std::strerror(errno));
    const ssize_t written = ::write(fd, pair.privatePem.data(), pair.privatePem.size());
    const bool closed = ::close(fd) == 0;
    if (written != static_cast<ssize_t>(pair.privatePem.size()) || !closed) {
        ::unlink(privatePath.c_str());
        throw std::runtime_error("cannot write " + privatePath);
    }
    std::cout << pair.publicBase64 << "\n";
    return 0;
}

std::uint32_t versionArgument(const char* text)
{
    std::uint32_t version = 0;
    if (!Updater::scanVersion(text, &version) || version == 0)
        throw std::runtime_error(std::string("not a version: ") + text);
    return version;
}

int build(int argc, char** argv)
{
    if (argc < 7)
        throw std::runtime_error("build needs <output> <base-version> <version> <DUBB|ZBBB> <base-folder>");
    const std::string output = argv[2];
    const std::uint32_t base = versionArgument(argv[3]);
    const std::uint32_t version = versionArgument(argv[4]);
    const std::string magic = argv[5];
    if (magic != "DUBB" && magic != "ZBBB")
        throw std::runtime_error("the compression is DUBB (LZO1X) or ZBBB (bzip2)");
    const std::string baseFolder = argv[6];
    struct stat info {};
    if (::stat(baseFolder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        throw std::runtime_error("not a folder: " + baseFolder);

    PatchMaker::PatchBuilder builder(base, version, PatchMaker::folderReader(baseFolder));
    for (int i = 7; i < argc;) {
        const std::string what = argv[i];
        if (what == "add" && i + 2 < argc) {
            builder.addFile(argv[i + 1], readFile(argv[i + 2]));
            i += 3;
        } else if (what == "modify" && i + 3 < argc) {
            const unsigned long size = std::stoul(argv[i + 2]);
            if (size > 0xFFFFFFFFul)
                throw std::runtime_error("a new size above 4 GiB");
            builder.modifyFile(argv[i + 1], static_cast<std::uint32_t>(size), readChunkList(argv[i + 3]));
            i += 4;
        } else {
            throw std::runtime_error("expected add <name> <file> or modify <name> <new-size> <chunk-list> at " + what);
        }
    }
    // The updater refuses a patch that does not install the version it makes.
    if (!builder.writesVersionFile())
        throw std::runtime_error(std::string("the patch writes no ") + Updater::kVersionFilePath + " naming " + argv[4]);
    if (builder.madeVersion() != version)
        throw std::runtime_error(std::string("the patch's ") + Updater::kVersionFilePath + " names "
                                 + Updater::versionText(builder.madeVersion()) + ", not " + argv[4]);
    const PatchMaker::Compression compression
        = magic == "ZBBB" ? PatchMaker::Compression::Bzip2 : PatchMaker::Compression::Lzo1x;
    writeFile(output, PatchMaker::buildPatchFile(compression, builder));
    return 0;
}

int sign(const std::string& privatePath, const std::string& file)
{
    writeFile(file + ".sig", PatchMaker::signBytes(readFile(file), readFile(privatePath)));
    return 0;
}

int usage()
{
    std::cerr << "usage: patchtool keygen <private-key-file>\n"
                 "       patchtool build <output> <base-version> <version> <DUBB|ZBBB> <base-folder>\n"
                 "                       [add <name> <file>]... [modify <name> <new-size> <chunk-list>]...\n"
                 "       patchtool sign <private-key-file> <file>\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    try {
        if (command == "keygen" && argc == 3)
            return keygen(argv[2]);
        if (command == "build")
            return build(argc, argv);
        if (command == "sign" && argc == 4)
            return sign(argv[2], argv[3]);
    } catch (const std::exception& e) {
        std::cerr << "patchtool: " << e.what() << "\n";
        return 1;
    }
    return usage();
}
