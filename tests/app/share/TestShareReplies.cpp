// What the sharing service's replies mean: upload results, album lists, the
// login's final page and the log of a failed upload.

#include "ShareReplies.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Text nested far deeper than cJSON's limit of 1000.
QByteArray deeplyNested()
{
    // The 5000 opening and 5000 closing brackets balance, so the text is well-formed JSON and only
    // a depth limit can make a parser turn it down. The upload, album and login tables all use it,
    // each expecting the outcome it gives for text that is no JSON.
    return "{\"result\":" + QByteArray(5000, '[') + QByteArray(5000, ']') + "}";
}

struct UploadCase {
    const char* name;
    // When false, output holds the uploader's own message, such as "upload failed", and not a
    // reply from the service.
    bool completed;
    QByteArray output;
    // Compared only when timedOut is false; the 0 in the timed-out rows is a filler that no check
    // reads.
    int code;
    bool timedOut;
    // True in every row that ends in code 0 or a timeout, false for the codes 1 and -2.
    bool writeLog;
};

class UploadReplyRules : public ::testing::TestWithParam<UploadCase> {};

TEST_P(UploadReplyRules, GiveTheResultCode)
{
    const UploadCase& c = GetParam();
    const ShareReplies::UploadResult result = ShareReplies::uploadResult(c.completed, c.output);
    EXPECT_EQ(result.sessionTimedOut, c.timedOut);
    // A timed-out session is told by its flag alone, so the code that comes with it is left open
    // here.
    if (!c.timedOut) {
        EXPECT_EQ(result.code, c.code);
    }
    EXPECT_EQ(result.writeLog, c.writeLog);
}

// A msg about repeated content outweighs the result: -2 comes out beside "1" as well as beside
// "0", but only when the lowercase words match. Both 1 and -1 count as string or number. Member
// names must match exactly, unlike in the album list and on the login page, where "RESULT" is
// accepted. The row names end up in the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Replies, UploadReplyRules,
    ::testing::Values(UploadCase { "result_string_1", true, "{\"result\":\"1\"}", 1, false, false },
        UploadCase { "result_number_1", true, "{\"result\":1,\"msg\":\"ok\"}", 1, false, false },
        UploadCase { "result_0", true, "{\"result\":\"0\"}", 0, false, true },
        UploadCase { "post_content_repeated", true, "{\"result\":\"1\",\"msg\":\"post content repeated\"}", -2, false,
            false },
        UploadCase { "repeat_content_on_failure", true, "{\"result\":\"0\",\"msg\":\"Error: repeat content!\"}", -2,
            false, false },
        UploadCase { "repeated_in_other_case_is_not", true, "{\"result\":\"1\",\"msg\":\"Post Content Repeated\"}", 1,
            false, false },
        UploadCase { "session_timed_out", true, "{\"result\":\"-1\"}", 0, true, true },
        UploadCase { "number_minus_1_times_out_too", true, "{\"result\":-1}", 0, true, true },
        UploadCase { "member_names_match_exactly", true, "{\"Result\":\"1\"}", 0, false, true },
        UploadCase { "no_json", true, "<html>502 Bad Gateway</html>", 0, false, true },
        UploadCase { "empty_body", true, "", 0, false, true },
        UploadCase { "truncated_json", true, "{\"result\":\"1\"", 0, false, true },
        UploadCase { "array_not_object", true, "[{\"result\":\"1\"}]", 0, false, true },
        UploadCase { "deeply_nested", true, deeplyNested(), 0, false, true },
        UploadCase { "transfer_failed", false, "upload failed", 0, false, true },
        UploadCase { "url_empty", false, "The URL is empty", 0, false, true }),
    [](const ::testing::TestParamInfo<UploadCase>& info) { return std::string(info.param.name); });

using Albums = std::vector<std::pair<std::string, std::string>>;

struct AlbumCase {
    const char* name;
    QByteArray body;
    // Listed in the order of the ids as text, not as numbers: "10" comes before "9".
    Albums albums;
    bool timedOut;
};

class AlbumListRules : public ::testing::TestWithParam<AlbumCase> {};

TEST_P(AlbumListRules, GiveTheAlbumMap)
{
    const AlbumCase& c = GetParam();
    const ShareReplies::AlbumList list = ShareReplies::parseAlbumList(c.body);
    Albums albums;
    // The map is flattened to pairs in its walking order, so the comparison covers the order as
    // well as the content, and gtest can print a mismatch as text.
    for (auto it = list.albums.cbegin(); it != list.albums.cend(); ++it)
        albums.emplace_back(it.key().toStdString(), it.value().toStdString());
    EXPECT_EQ(albums, c.albums);
    EXPECT_EQ(list.sessionTimedOut, c.timedOut);
}

// An element counts only if its id and its name are both there as string or number; others are
// skipped without losing their neighbours. The long numeric id must come back digit for digit,
// where printing it as a double with 15 digits would give 7.21576e+16. Only the string "-1" is a
// timeout here, the number is not, and albums sent with it are kept. Broken JSON gives neither
// albums nor a timeout, even if "-1" stood before the break.
INSTANTIATE_TEST_SUITE_P(Replies, AlbumListRules,
    ::testing::Values(
        AlbumCase { "ids_in_text_order",
            "{\"result\":\"1\",\"album_list\":[{\"album_id\":\"9\",\"album_name\":\"Nine\"},"
            "{\"album_id\":\"10\",\"album_name\":\"Ten\"}]}",
            { { "10", "Ten" }, { "9", "Nine" } }, false },
        AlbumCase { "repeated_id_keeps_last_name",
            "{\"album_list\":[{\"album_id\":\"5\",\"album_name\":\"Old\"},{\"album_id\":\"5\",\"album_name\":\"New\"}]}",
            { { "5", "New" } }, false },
        AlbumCase { "incomplete_elements_ignored",
            "{\"album_list\":[{\"album_id\":\"1\"},{\"album_name\":\"Lost\"},{\"album_id\":\"2\",\"album_name\":\"Kept\"},"
            "\"text\",{\"album_id\":true,\"album_name\":\"Bool\"}]}",
            { { "2", "Kept" } }, false },
        AlbumCase { "numbers_by_their_text",
            "{\"album_list\":[{\"album_id\":72157600000000000,\"album_name\":7},{\"album_id\":3,\"album_name\":\"Three\"}]}",
            { { "3", "Three" }, { "72157600000000000", "7" } }, false },
        AlbumCase { "utf8_names",
            "{\"album_list\":[{\"album_id\":\"1\",\"album_name\":\"\xc3\xa9t\xc3\xa9 \xe6\x97\x85\"}]}",
            { { "1", "\xc3\xa9t\xc3\xa9 \xe6\x97\x85" } }, false },
        AlbumCase { "member_case_ignored_for_list",
            "{\"RESULT\":\"1\",\"Album_List\":[{\"album_id\":\"1\",\"album_name\":\"A\"}]}", { { "1", "A" } }, false },
        AlbumCase { "member_case_kept_for_elements",
            "{\"album_list\":[{\"Album_Id\":\"1\",\"album_name\":\"A\"}]}", {}, false },
        AlbumCase { "string_minus_1_times_out_with_albums",
            "{\"result\":\"-1\",\"album_list\":[{\"album_id\":\"1\",\"album_name\":\"A\"}]}", { { "1", "A" } }, true },
        AlbumCase { "result_case_ignored", "{\"Result\":\"-1\"}", {}, true },
        AlbumCase { "number_minus_1_no_timeout", "{\"result\":-1}", {}, false },
        AlbumCase { "list_not_array", "{\"album_list\":{\"album_id\":\"1\",\"album_name\":\"A\"}}", {}, false },
        AlbumCase { "broken_json", "{\"result\":\"-1\",\"album_list\":[{\"album_id\":\"1\"", {}, false },
        AlbumCase { "empty", "", {}, false }, AlbumCase { "deeply_nested", deeplyNested(), {}, false }),
    [](const ::testing::TestParamInfo<AlbumCase>& info) { return std::string(info.param.name); });

struct LoginCase {
    const char* name;
    QByteArray page;
    ShareReplies::LoginOutcome::Kind kind;
    // Empty unless the kind is Succeeded: a token that comes with result "0" must not be handed
    // on.
    QString token;
};

class LoginPageRules : public ::testing::TestWithParam<LoginCase> {};

TEST_P(LoginPageRules, GiveTheOutcome)
{
    const LoginCase& c = GetParam();
    const ShareReplies::LoginOutcome outcome = ShareReplies::loginOutcome(c.page);
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(outcome.token.toStdString(), c.token.toStdString());
}

using Kind = ShareReplies::LoginOutcome::Kind;
INSTANTIATE_TEST_SUITE_P(Pages, LoginPageRules,
    ::testing::Values(
        // The token is kept in cJSON's printed form: quotes, escapes, control
        // characters as \u00xx with lowercase digits.
        LoginCase { "token_printed_with_escapes", "{\"result\":\"1\",\"token\":\"a\\\"b\\\\c\\u001fd\\n\\t\\u00e9\"}",
            Kind::Succeeded, QString::fromUtf8("\"a\\\"b\\\\c\\u001fd\\n\\t\xc3\xa9\"") },
        LoginCase { "number_token", "{\"result\":\"1\",\"token\":1234567}", Kind::Succeeded, QStringLiteral("1234567") },
        LoginCase { "member_case_ignored", "{\"RESULT\":\"1\",\"Token\":\"x\"}", Kind::Succeeded,
            QStringLiteral("\"x\"") },
        LoginCase { "result_0", "{\"result\":\"0\",\"token\":\"x\"}", Kind::Failed, QString() },
        LoginCase { "result_number_1", "{\"result\":1,\"token\":\"x\"}", Kind::Failed, QString() },
        LoginCase { "result_1_without_token", "{\"result\":\"1\"}", Kind::Failed, QString() },
        LoginCase { "no_result", "{\"token\":\"x\",\"status\":\"ok\"}", Kind::OrdinaryPage, QString() },
        LoginCase { "html_text", "Sign in to continue", Kind::OrdinaryPage, QString() },
        LoginCase { "json_array", "[{\"result\":\"1\"}]", Kind::OrdinaryPage, QString() },
        LoginCase { "truncated", "{\"result\":\"1\",\"token\":\"x", Kind::OrdinaryPage, QString() },
        LoginCase { "deeply_nested", deeplyNested(), Kind::OrdinaryPage, QString() }),
    [](const ::testing::TestParamInfo<LoginCase>& info) { return std::string(info.param.name); });

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // The marker keeps a log that was never written apart from an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TEST(ShareLog, ReplacesLogTxtWithCrLfLines)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = QDir(dir.path()).filePath(QStringLiteral("log.txt"));

    // These 104 bytes are far more than the second reply has, so a log that was overwritten
    // without being cut would show a leftover tail.
    ASSERT_TRUE(ShareReplies::writeLog(QByteArray("a much longer first reply\n", 26).repeated(4), dir.path()));
    // The length is given because the text holds a NUL; without it the array would end after 10
    // bytes.
    ASSERT_TRUE(ShareReplies::writeLog(QByteArray("<html>\nerr\0or\n</html>", 21), dir.path()));

    // Two line feeds each gain a carriage return, so 21 bytes become 23, and the NUL stays in
    // place.
    EXPECT_EQ(readAll(path), QByteArray("<html>\r\nerr\0or\r\n</html>", 23));
    // No second file, such as a numbered copy, may stay beside the log. Hidden files are not
    // listed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList { QStringLiteral("log.txt") });
}

TEST(ShareLog, UnwritableFolderIsReported)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A folder that does not exist fails for every user, while a write-protected one would not
    // stop a test run as root.
    EXPECT_FALSE(ShareReplies::writeLog("x", QDir(dir.path()).filePath(QStringLiteral("no/such/folder"))));
}

} // namespace
