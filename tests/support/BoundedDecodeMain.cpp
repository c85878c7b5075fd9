// Decodes one picture file as the importer does, with the memory the decode
// may take bounded, and says what came of it. The rows about small files that
// claim large pictures read each file here, in a process of its own: a reader
// that allocates the picture a header claims fails the row instead of filling
// the machine.
//
// usage: bounded_decode <megabytes> full|preview <path>
// Prints one line, "image <width>x<height>" or "refused <file error>", and
// exits with 0; exits with 3 ("over the bound ...") when the decode held more
// than the bound. Without the address sanitizer the bound is a limit on the
// address space above what the process holds at start; the sanitizer reserves
// its shadow memory in the address space, so there the bytes live on the heap
// are counted instead.

#include "picturefiles/ImageFileLoader.h"

#include <FreeImage.h>

#include <QCoreApplication>
#include <QString>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/resource.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's allocator interface (GCC ships no header for it).
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                              void (*freeHook)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void* pointer);
}
#endif

namespace {

#if defined(__SANITIZE_ADDRESS__)
std::atomic<long long> g_live{0};
long long g_bound = 0;

void overTheBound()
{
    static const char text[] = "over the bound of live heap bytes\n";
    (void)!::write(1, text, sizeof text - 1);
    ::_exit(3);
}

void countMalloc(const volatile void*, size_t size)
{
    if (g_live.fetch_add(static_cast<long long>(size)) + static_cast<long long>(size) > g_bound)
        overTheBound();
}

void countFree(const volatile void* pointer)
{
    g_live.fetch_sub(static_cast<long long>(__sanitizer_get_allocated_size(pointer)));
}

bool bound(long long bytes)
{
    g_bound = bytes;
    return __sanitizer_install_malloc_and_free_hooks(countMalloc, countFree) != 0;
}
#else
// The address space the process has mapped now, from /proc.
long long mappedBytes()
{
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    if (!file)
        return -1;
    long long pages = -1;
    if (std::fscanf(file, "%lld", &pages) != 1)
        pages = -1;
    std::fclose(file);
    return pages < 0 ? -1 : pages * ::sysconf(_SC_PAGESIZE);
}

bool bound(long long bytes)
{
    const long long now = mappedBytes();
    if (now < 0)
        return false;
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(now + bytes);
    return ::setrlimit(RLIMIT_AS, &limit) == 0;
}
#endif

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 || (std::strcmp(argv[2], "full") != 0 && std::strcmp(argv[2], "preview") != 0)) {
        std::fprintf(stderr, "usage: bounded_decode <megabytes> full|preview <path>\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    FreeImage_Initialise();
    const QString path = QString::fromLocal8Bit(argv[3]);
    Vesk::ImageFileDecodeOptions options;
    options.preview = std::strcmp(argv[2], "preview") == 0;
    options.loadFull = true;
    const long long megabytes = std::atoll(argv[1]);
    if (megabytes <= 0 || !bound(megabytes << 20)) {
        std::fprintf(stderr, "bounded_decode: the bound of %s MB cannot be set\n", argv[1]);
        return 2;
    }
    const Vesk::ImageFileDecodeResult result = Vesk::ImageFileLoader::decodeImageFile(path, options);
    if (!result.image.empty())
        std::printf("image %dx%d\n", result.image.cols, result.image.rows);
    else
        std::printf("refused %s\n", result.fileError.toLocal8Bit().constData());
    std::fflush(stdout);
    // Nothing after the answer may change it: no clean-up of libraries that
    // may have been left in any state by a failed allocation.
    ::_exit(0);
}
