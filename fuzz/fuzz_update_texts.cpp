// The updater's readers of server text: the patch list, URLs and the reply
// header; and the update journal that a crash leaves. The first byte picks
// the reader.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "HttpClient.h"
#include "HttpReplyHeader.h"
#include "PatchJournal.h"
#include "PatchList.h"
#include "UpdaterState.h"
#include "VersionFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 5) {
    case 0: {
        Updater::UpdaterState state;
        std::vector<Updater::PatchEntry> list;
        Updater::parsePatchList(Updater::packVersion("1.0.0"), list, text, state);
        break;
    }
    case 1: {
        Updater::UrlParts parts;
        if (Updater::splitUrl(text, &parts) && (parts.host.empty() || parts.path.empty() || parts.port.size() > 7))
            __builtin_trap();
        (void)Updater::urlFileName(text);
        break;
    }
    case 2: {
        (void)Updater::parseContentLength(text);
        (void)Updater::isHttpStatusOk(text);
        Updater::ReplyHeader reply;
        if (Updater::readReplyHeader(text, &reply) == Updater::ReplyHeaderProblem::None && reply.status != 200)
            __builtin_trap();
        break;
    }
    case 3: {
        // What it accepts it writes back the same.
        Updater::PatchJournal journal;
        if (Updater::PatchJournal::parse(text, &journal)) {
            Updater::PatchJournal again;
            if (!Updater::PatchJournal::parse(journal.format(), &again) || again.format() != journal.format())
                __builtin_trap();
        }
        break;
    }
    default:
        (void)Updater::packVersion(text);
        break;
    }
    return 0;
}
