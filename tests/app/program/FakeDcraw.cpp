// A stand-in for the outside raw converter, for the ReadData tests: it never
// decodes anything. Driven by its environment:
//   FAKE_DCRAW_RECORD  folder where it writes "args" (one argument a line)
//                      and "pid"
//   FAKE_DCRAW_OUTPUT  file whose bytes it writes to standard output
//   FAKE_DCRAW_ERRORS  text it writes to standard error first
//   FAKE_DCRAW_THEN    "hang": sleep for a minute after writing

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <unistd.h>

int main(int argc, char** argv)
{
    const char* record = std::getenv("FAKE_DCRAW_RECORD");
    if (record) {
        std::ofstream args(std::string(record) + "/args");
        for (int i = 1; i < argc; ++i)
            args << argv[i] << '\n';
        std::ofstream(std::string(record) + "/pid") << getpid();
    }
    if (const char* errors = std::getenv("FAKE_DCRAW_ERRORS")) {
        std::fputs(errors, stderr);
        std::fflush(stderr);
    }
    if (const char* output = std::getenv("FAKE_DCRAW_OUTPUT")) {
        std::ifstream in(output, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        std::fflush(stdout);
    }
    const char* then = std::getenv("FAKE_DCRAW_THEN");
    if (then && std::string(then) == "hang")
        std::this_thread::sleep_for(std::chrono::seconds(60));
    return 0;
}
